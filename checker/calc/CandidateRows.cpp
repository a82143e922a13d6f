#include "checker/calc/CandidateRows.h"

#include "checker/calc/CalcLog.h"
#include "checker/calc/Calculation.h"
#include "store/DbFailure.h"
#include "store/Vzaumod.h"

#include <algorithm>

namespace checker
{

namespace
{
const QString heading = QStringLiteral("candidates 2");
} // namespace

// The description kept in the session beside the table, one item a line.
// Keys hold no line break: the escaping of statement text writes it as "\n".
struct CandidateRows::Kept {
    QString writes;
    QString rows;
    QString maxId;
    int parts = 0;
    QHash<QString, int> covered;
    QSet<QString> tooMany;

    QString text() const
    {
        QStringList lines{heading, QStringLiteral("writes ") + writes, QStringLiteral("rows ") + rows,
                          QStringLiteral("max ") + maxId, QStringLiteral("parts %1").arg(parts)};
        for (auto it = covered.cbegin(); it != covered.cend(); ++it)
            lines << QStringLiteral("c %1 ").arg(it.value()) + it.key();
        for (const QString& key : tooMany)
            lines << QStringLiteral("p ") + key;
        return lines.join(QLatin1Char('\n'));
    }

    // False for anything but a whole description.
    bool read(const QString& text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        const QStringList fields{QStringLiteral("writes "), QStringLiteral("rows "), QStringLiteral("max "),
                                 QStringLiteral("parts ")};
        if (lines.size() < 5 || lines.at(0) != heading)
            return false;
        QStringList values;
        for (int i = 0; i < fields.size(); ++i) {
            if (!lines.at(i + 1).startsWith(fields.at(i)))
                return false;
            values << lines.at(i + 1).mid(fields.at(i).size());
        }
        writes = values.at(0);
        rows = values.at(1);
        maxId = values.at(2);
        bool ok = false;
        parts = values.at(3).toInt(&ok);
        if (!ok)
            return false;
        for (int i = 5; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if (line.startsWith(QStringLiteral("c "))) {
                const qsizetype blank = line.indexOf(QLatin1Char(' '), 2);
                const int part = line.mid(2, blank - 2).toInt(&ok);
                if (blank < 0 || !ok || part < 1 || part > parts)
                    return false;
                covered.insert(line.mid(blank + 1), part);
            } else if (line.startsWith(QStringLiteral("p "))) {
                tooMany.insert(line.mid(2));
            } else {
                return false;
            }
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
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "the state of the interaction table cannot be read, no candidate rows:"
                                 << e.message();
        return;
    }
    m_tableKnown = true;

    Kept k;
    if (k.read(kept) && k.writes == QString::number(store::Query::writeCount()) && k.rows == m_rows &&
        k.maxId == m_maxId) {
        m_covered = k.covered;
        m_parts = k.parts;
        m_tooMany = k.tooMany;
    }
    // A name appended at the end needs only its warning: one statement to
    // the whole table costs less than a scan that gathers its candidates.
    if (uncoveredStatements() <= 1)
        return;
    if (m_covered.isEmpty() || !add())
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

void CandidateRows::keep()
{
    Kept k;
    k.rows = m_rows;
    k.maxId = m_maxId;
    k.parts = m_parts;
    k.covered = m_covered;
    k.tooMany = m_tooMany;
    // After the last write of the gathering itself.
    k.writes = QString::number(store::Query::writeCount());
    m_query.openSql({store::vzaumod::setCandidateStateStatement(k.text())});
    m_query.close();
}

void CandidateRows::gather()
{
    namespace v = store::vzaumod;
    m_covered.clear();
    m_parts = 0;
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
        if (!chosen.isEmpty())
            m_parts = 1;
        for (const QString& name : std::as_const(chosen))
            m_covered.insert(v::nameKey(name), 1);
        keep();
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote()
            << "the candidate rows cannot be gathered, the statements go to the whole table:" << e.message();
        m_covered.clear();
    }
}

bool CandidateRows::add()
{
    namespace v = store::vzaumod;
    QStringList names;
    for (const QString& name : std::as_const(m_names)) {
        const QString key = v::nameKey(name);
        if (!m_covered.contains(key) && !m_tooMany.contains(key))
            names << name;
    }
    try {
        m_query.openSql({v::clearCandidateStateStatement()});
        m_query.close();
        const int room = m_limit - count(v::candidateCountStatement());
        if (room < 1)
            return false;
        ++m_statistics.candidateBuilds;
        ++m_statistics.tableStatements;
        const int part = m_parts + 1;
        m_query.execSql({v::addCandidatesStatement(names, part, room + 1)});
        // Too many beside the others: gathered afresh instead.
        if (count(v::candidateCountStatement()) > m_limit)
            return false;
        m_parts = part;
        for (const QString& name : std::as_const(names))
            m_covered.insert(v::nameKey(name), part);
        keep();
    } catch (const store::DbFailure& e) {
        // The parts before are as they were; the description is gone, so
        // the next calculation gathers afresh. A table that is gone shows
        // at the first statement over it.
        qCInfo(lcCalc).noquote() << "candidate rows for further names cannot be added:" << e.message();
    }
    return true;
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
