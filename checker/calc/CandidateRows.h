#pragma once

#include "store/Query.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace checker
{

struct CalculationStatistics;

// The candidate rows of a calculation: the rows of `vzaumod` whose mnn1
// contains a selected name, gathered by one scan into a temporary table of
// the connection (store::vzaumod, "Candidate rows"). The pair queries of a
// first name among them and the warning queries of a name among them are
// then asked of the few candidates instead of the whole table.
//
// The table is kept for the next calculation on the same connection together
// with a description in the session: which names it holds, and the state of
// `vzaumod` it was gathered from (its row count, its highest id, and the
// number of writes this process had made through store::Query). A later
// calculation uses it only while all three are unchanged. Rows are only ever
// appended to `vzaumod`, and every append changes the row count; every write
// of this process, whatever it changes, moves the write count. A new session
// (a connection opened anew) has neither the table nor the description.
//
// Names that the kept candidates lack are added to them as a further part,
// by one scan that looks for those names only. The candidates of a name that
// matches more rows than the limit (an empty or very short name) are not
// gathered: its statements go to the whole table.
class CandidateRows
{
public:
    // More candidates than this are not gathered: a memory table of the
    // shipped server holds about 15,000 rows of `vzaumod`.
    static constexpr int defaultLimit = 10000;

    CandidateRows(store::Connection& connection, int limit, CalculationStatistics& statistics);

    // Makes the candidates ready for the selected names: takes the kept ones
    // when they are still those of the table, and gathers the missing ones
    // when they would leave more than one statement to the whole table (a
    // name appended at the end needs only its warning). Never throws:
    // whatever fails leaves the statements to the whole table, which then
    // report what is wrong.
    void prepare(const QStringList& selected);

    // The part of the candidates that holds the rows of the name (its
    // store::vzaumod::nameKey), 0 when none does: its statements then go to
    // the whole table.
    int part(const QString& key) const { return m_covered.value(key); }

    // A statement over the candidates failed (the table is gone, say, with
    // the session it lived in): gathers them anew, once per calculation;
    // afterwards, or when that fails too, no name is covered any more.
    void recover();

private:
    struct Kept;

    // Statements of the selection that neither the candidates answer nor
    // are known to need the whole table.
    int uncoveredStatements() const;
    // Gathers the candidates of the selected names (but those known to match
    // too many rows) afresh, as part 1.
    void gather();
    // Adds the candidates of the selected names that no part holds, as a
    // further part. False when they do not fit beside the others.
    bool add();
    // Keeps the description of the candidates in the session.
    void keep();
    int count(const QString& statement);

    store::Query m_query;
    int m_limit;
    CalculationStatistics& m_statistics;

    QStringList m_keys;
    // The first name of every key, in the order of the selection.
    QStringList m_names;
    // The state of `vzaumod` read at the start of the calculation.
    bool m_tableKnown = false;
    QString m_rows;
    QString m_maxId;

    // Key -> part.
    QHash<QString, int> m_covered;
    int m_parts = 0;
    // Names that match too many rows in this state of the table.
    QSet<QString> m_tooMany;
    bool m_recovered = false;
};

} // namespace checker
