#include "checker/calc/CandidateRows.h"

#include "checker/calc/Calculation.h"
#include "store/DbError.h"
#include "store/Vzaumod.h"

#include <algorithm>

namespace checker
{

namespace
{
const QString heading = QStringLiteral("candidates 1");
} // namespace

// The description kept in the session beside the table, one item a line.
// Keys hold no line break: the escaping of statement text writes it as "\n".
struct CandidateRows::Kept {
    QString writes;
    QString rows;
    QString maxId;
    QStringList covered;
    QStringList tooMany;

    QString text() const
    {
        QStringList lines{heading, QStringLiteral("writes ") + writes, QStringLiteral("rows ") + rows,
                          QStringLiteral("max ") + maxId};
        for (const QString& key : covered)
            lines << QStringLiteral("c ") + key;
        for (const QString& key : tooMany)
            lines << QStringLiteral("p ") + key;
        return lines.join(QLatin1Char('\n'));
    }

    // False for anything but a whole description.
    bool read(const QString& text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() < 4 || lines.at(0) != heading ||
            !lines.at(1).startsWith(QStringLiteral("writes ")) ||
            !lines.at(2).startsWith(QStringLiteral("rows ")) ||
            !lines.at(3).startsWith(QStringLiteral("max ")))
            return false;
        writes = lines.at(1).mid(7);
        rows = lines.at(2).mid(5);
        maxId = lines.at(3).mid(4);
        for (int i = 4; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if (line.startsWith(QStringLiteral("c ")))
                covered << line.mid(2);
            else if (line.startsWith(QStringLiteral("p ")))
                tooMany << line.mid(2);
            else
                return false;
        }
        return true;
    }
};

CandidateRows::CandidateRows(store::Connection& connection, int limit, CalculationStatistics& statistics)
    : m_query(connection), m_limit(limit), m_statistics(statistics)
{
}

void CandidateRows::prepare(const QStringList& selected)
{
    m_keys.clear();
    m_names.clear();
    for (const QString& name : selected) {
        const QString key = store::vzaumod::nameKey(name);
        if (!m_keys.contains(key))
            m_names << name;
        m_keys << key;
    }
    if (selected.isEmpty())
        return;

    QString kept;
    try {
        m_query.openSql({store::vzaumod::tableStateStatement()});
        m_rows = m_query.field(0);
        m_maxId = m_query.field(1);
        m_query.openSql({store::vzaumod::candidateStateStatement()});
        kept = m_query.field(0);
        m_query.close();
    } catch (const store::DbError&) {
        return;
    }
    m_tableKnown = true;

    Kept k;
    if (k.read(kept) && k.writes == QString::number(store::Query::writeCount()) && k.rows == m_rows &&
        k.maxId == m_maxId) {
        m_covered = QSet<QString>(k.covered.cbegin(), k.covered.cend());
        m_tooMany = QSet<QString>(k.tooMany.cbegin(), k.tooMany.cend());
    }
    // A name added at the end needs only its warning: one statement to the
    // whole table costs less than gathering the candidates anew.
    if (uncoveredStatements() > 1)
        gather();
}

int CandidateRows::uncoveredStatements() const
{
    const int n = int(m_keys.size());
    int statements = 0;
    for (int i = 0; i < n; ++i) {
        // As the first name of n - 1 - i pairs, and its warning.
        if (!m_covered.contains(m_keys.at(i)) && !m_tooMany.contains(m_keys.at(i)))
            statements += n - i;
    }
    return statements;
}

int CandidateRows::count(const QString& statement)
{
    m_query.openSql({statement});
    const int rows = m_query.field(0).toInt();
    m_query.close();
    return rows;
}

void CandidateRows::gather()
{
    namespace v = store::vzaumod;
    m_covered.clear();
    QStringList names;
    for (const QString& name : std::as_const(m_names)) {
        if (!m_tooMany.contains(v::nameKey(name)))
            names << name;
    }
    try {
        // The description goes first: it never describes a table that is
        // being replaced or that a failure left behind.
        m_query.openSql({v::clearCandidateStateStatement()});
        m_query.close();
        QStringList chosen = names;
        if (!chosen.isEmpty()) {
            ++m_statistics.candidateBuilds;
            ++m_statistics.tableStatements;
            m_query.execSql({v::buildCandidatesStatement(chosen, m_limit + 1)});
            if (count(v::candidateCountStatement()) > m_limit) {
                // Too many: leave out the names that match most, as few as
                // will do. A name that alone matches too many rows is
                // remembered; one left out only this time is tried again.
                ++m_statistics.tableStatements;
                m_query.openSql({v::nameMatchCountsStatement(names)});
                QList<std::pair<qint64, int>> matches;
                for (int i = 0; i < names.size(); ++i)
                    matches.append({m_query.field(i).toLongLong(), i});
                m_query.close();
                std::stable_sort(matches.begin(), matches.end());
                chosen.clear();
                qint64 sum = 0;
                for (const auto& [rows, i] : matches) {
                    if (rows > m_limit) {
                        m_tooMany.insert(v::nameKey(names.at(i)));
                    } else if (sum + rows <= m_limit) {
                        sum += rows;
                        chosen << names.at(i);
                    }
                }
                if (!chosen.isEmpty()) {
                    ++m_statistics.tableStatements;
                    m_query.execSql({v::buildCandidatesStatement(chosen, m_limit + 1)});
                    // The table grew in between: no candidates this time.
                    if (count(v::candidateCountStatement()) > m_limit)
                        chosen.clear();
                }
                if (chosen.isEmpty())
                    m_query.execSql({v::dropCandidatesStatement()});
            }
        }
        Kept k;
        k.rows = m_rows;
        k.maxId = m_maxId;
        for (const QString& name : std::as_const(chosen))
            k.covered << v::nameKey(name);
        k.tooMany = QStringList(m_tooMany.cbegin(), m_tooMany.cend());
        // After the last write of the gathering itself.
        k.writes = QString::number(store::Query::writeCount());
        m_query.openSql({v::setCandidateStateStatement(k.text())});
        m_query.close();
        m_covered = QSet<QString>(k.covered.cbegin(), k.covered.cend());
    } catch (const store::DbError&) {
        m_covered.clear();
    }
}

void CandidateRows::recover()
{
    if (m_recovered || !m_tableKnown) {
        m_covered.clear();
        return;
    }
    m_recovered = true;
    gather();
}

} // namespace checker
