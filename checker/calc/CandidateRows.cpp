#include "checker/calc/CandidateRows.h"

#include "checker/calc/CalcLog.h"
#include "checker/calc/Calculation.h"
#include "store/DbFailure.h"
#include "store/NameIndex.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"

#include <algorithm>

namespace checker
{

namespace
{
const QString heading = QStringLiteral("candidates 3");
} // namespace

// The description kept in the session beside the table, one item a line.
// Keys hold no line break: the escaping of statement text writes it as "\n".
struct CandidateRows::Kept {
    QString version;
    int parts = 0;
    QHash<QString, int> covered;
    QSet<QString> tooMany;

    QString text() const
    {
        QStringList lines{heading, QStringLiteral("version ") + version,
                          QStringLiteral("parts %1").arg(parts)};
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
        if (lines.size() < 3 || lines.at(0) != heading ||
            !lines.at(1).startsWith(QStringLiteral("version ")) ||
            !lines.at(2).startsWith(QStringLiteral("parts ")))
            return false;
        version = lines.at(1).mid(8);
        bool ok = false;
        parts = lines.at(2).mid(6).toInt(&ok);
        if (!ok)
            return false;
        for (int i = 3; i < lines.size(); ++i) {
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

void CandidateRows::prepare(const QStringList& selected, const store::vzaumod::index::State& state,
                            const store::NameIndex* names)
{
    m_keys.clear();
    m_names1.clear();
    m_covered.clear();
    m_tooMany.clear();
    m_parts = 0;
    m_names = names;
    m_found.clear();
    m_version = state.usable ? state.version : QString();
    m_rowsPerName = names && names->size() > 0 ? double(state.rows) / names->size() : 0;
    for (const QString& name : selected) {
        const QString key = store::vzaumod::nameKey(name);
        if (!m_keys.contains(key))
            m_names1 << name;
        m_keys << key;
    }
    if (selected.isEmpty())
        return;

    QString kept;
    try {
        m_query.openSql({store::vzaumod::candidateStateStatement()});
        kept = m_query.field(0);
        m_query.close();
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "the session cannot be read, no candidate rows:" << e.message();
        return;
    }
    m_prepared = true;

    Kept k;
    if (!m_version.isEmpty() && k.read(kept) && k.version == m_version) {
        m_covered = k.covered;
        m_parts = k.parts;
        m_tooMany = k.tooMany;
    }
    // A name appended at the end needs only its warning: one statement asked
    // otherwise costs less than gathering its candidates.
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
    if (m_version.isEmpty())
        return;
    Kept k;
    k.version = m_version;
    k.parts = m_parts;
    k.covered = m_covered;
    k.tooMany = m_tooMany;
    m_query.openSql({store::vzaumod::setCandidateStateStatement(k.text())});
    m_query.close();
}

QString CandidateRows::gathering(const QStringList& names, int part, int limit)
{
    namespace v = store::vzaumod;
    ++m_statistics.candidateBuilds;
    if (m_names) {
        ++m_statistics.keyedStatements;
        std::vector<int> found;
        for (const QString& name : names) {
            const std::vector<int>& some = namesOf(name).names;
            found.insert(found.end(), some.begin(), some.end());
        }
        const QList<quint32> hashes = m_names->hashes(found);
        return part == 1 ? v::buildKeyedCandidatesStatement(names, hashes, limit)
                         : v::addKeyedCandidatesStatement(names, hashes, part, limit);
    }
    ++m_statistics.tableStatements;
    return part == 1 ? v::buildCandidatesStatement(names, limit)
                     : v::addCandidatesStatement(names, part, limit);
}

QList<qint64> CandidateRows::matchCounts(const QStringList& names)
{
    namespace v = store::vzaumod;
    QList<qint64> counts;
    if (m_names) {
        // The rows of the names each pattern may match: no fewer than it
        // matches. A pattern that matches more names than the limit matches
        // more rows too.
        for (const QString& name : names) {
            const store::NameIndex::Found& found = namesOf(name);
            if (found.tooMany) {
                counts.append(qint64(m_limit) + 1);
                continue;
            }
            ++m_statistics.keyedStatements;
            m_query.openSql({v::keyedCountStatement(1, m_names->hashes(found.names))});
            counts.append(m_query.field(0).toLongLong());
            m_query.close();
        }
        return counts;
    }
    ++m_statistics.tableStatements;
    m_query.openSql({v::nameMatchCountsStatement(names)});
    for (int i = 0; i < names.size(); ++i)
        counts.append(m_query.field(i).toLongLong());
    m_query.close();
    return counts;
}

const store::NameIndex::Found& CandidateRows::namesOf(const QString& name)
{
    const QString key = store::vzaumod::nameKey(name);
    auto found = m_found.find(key);
    if (found == m_found.end())
        found = m_found.insert(key, m_names->containing(name, m_limit));
    return *found;
}

QStringList CandidateRows::gatherable(const QStringList& names)
{
    namespace v = store::vzaumod;
    QStringList out;
    for (const QString& name : names) {
        const QString key = v::nameKey(name);
        if (m_tooMany.contains(key))
            continue;
        // More names than the limit mean more rows too (but for names of
        // rows deleted since), and so, most likely, do more names than the
        // limit holds names of the usual number of rows: such a name's
        // statements are asked otherwise.
        if (m_names) {
            const store::NameIndex::Found& found = namesOf(name);
            if (found.tooMany || double(found.names.size()) * m_rowsPerName > m_limit) {
                m_tooMany.insert(key);
                continue;
            }
        }
        out << name;
    }
    return out;
}

void CandidateRows::gather()
{
    namespace v = store::vzaumod;
    m_covered.clear();
    m_parts = 0;
    const QStringList names = gatherable(m_names1);
    try {
        // The description goes first: it never describes a table that is
        // being replaced or that a failure left behind.
        m_query.openSql({v::clearCandidateStateStatement()});
        m_query.close();
        QStringList chosen = names;
        if (!chosen.isEmpty()) {
            m_query.execSql({gathering(chosen, 1, m_limit + 1)});
            if (count(v::candidateCountStatement()) > m_limit) {
                // Too many: leave out the names that match most, as few as
                // will do. A name that alone matches too many rows is
                // remembered; one left out only this time is tried again.
                const QList<qint64> counts = matchCounts(names);
                QList<std::pair<qint64, int>> matches;
                for (int i = 0; i < names.size(); ++i)
                    matches.append({counts.at(i), i});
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
                    m_query.execSql({gathering(chosen, 1, m_limit + 1)});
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
            << "the candidate rows cannot be gathered, the statements are asked otherwise:" << e.message();
        m_covered.clear();
    }
}

bool CandidateRows::add()
{
    namespace v = store::vzaumod;
    QStringList uncovered;
    for (const QString& name : std::as_const(m_names1)) {
        if (!m_covered.contains(v::nameKey(name)))
            uncovered << name;
    }
    const QStringList names = gatherable(uncovered);
    if (names.isEmpty())
        return true;
    try {
        m_query.openSql({v::clearCandidateStateStatement()});
        m_query.close();
        const int room = m_limit - count(v::candidateCountStatement());
        if (room < 1)
            return false;
        const int part = m_parts + 1;
        m_query.execSql({gathering(names, part, room + 1)});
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
    if (m_recovered || !m_prepared) {
        m_covered.clear();
        return;
    }
    m_recovered = true;
    gather();
}

} // namespace checker
