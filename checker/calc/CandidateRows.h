#pragma once

#include "store/NameIndex.h"
#include "store/Query.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace store
{
namespace vzaumod::index
{
struct State;
}
} // namespace store

namespace checker
{

struct CalculationStatistics;

// The candidate rows of a calculation: the rows of `vzaumod` whose mnn1
// contains a selected name, in a temporary table of the connection, in the
// order a scan of the table meets them (store::vzaumod, "Candidate rows").
// The pair queries of a first name among them and the warning queries of a
// name among them are then asked of the few candidates instead of the whole
// table.
//
// They are gathered through the table's index (the rows of the names that
// may match, in id order) while a scan meets the rows in id order, by one
// scan otherwise. The table is kept for the next calculation on the same
// connection together with a description in the session: which names it
// holds, and the version of `vzaumod` the table's index gave when they were
// gathered. A later calculation uses it only while the index gives the same
// version: every change of the table, by this program or any other client,
// moves it. Without a usable index nothing is kept. A new session (a
// connection opened anew) has neither the table nor the description.
//
// Names that the kept candidates lack are added to them as a further part,
// gathered for those names only. The candidates of a name that matches more
// rows than the limit (an empty or very short name, a salt) are not
// gathered: its statements are asked otherwise.
class CandidateRows
{
public:
    // More candidates than this are not gathered: a memory table of the
    // shipped server holds about 15,000 rows of `vzaumod`.
    static constexpr int defaultLimit = 10000;

    CandidateRows(store::Connection& connection, int limit, CalculationStatistics& statistics);

    // Makes the candidates ready for the selected names: takes the kept ones
    // when they are still those of the table, and gathers the missing ones
    // when they would leave more than one statement to be asked otherwise (a
    // name appended at the end needs only its warning). state: the table's
    // index as read for this calculation; names: the names of mnn1, when the
    // rows can be read through the index. Never throws: whatever fails
    // leaves the statements to be asked otherwise, which then report what
    // is wrong.
    void prepare(const QStringList& selected, const store::vzaumod::index::State& state,
                 const store::NameIndex* names);

    // The part of the candidates that holds the rows of the name (its
    // store::vzaumod::nameKey), 0 when none does.
    int part(const QString& key) const { return m_covered.value(key); }

    // A statement over the candidates failed (the table is gone, say, with
    // the session it lived in): gathers them anew, once per calculation;
    // afterwards, or when that fails too, no name is covered any more.
    void recover();

private:
    struct Kept;

    // Statements of the selection that neither the candidates answer nor
    // are known to need more rows than the limit.
    int uncoveredStatements() const;
    // The names of mnn1 that may contain the name, found once per calculation.
    const store::NameIndex::Found& namesOf(const QString& name);
    // The names whose candidates may be gathered: not known to match too
    // many rows (those found so are noted).
    QStringList gatherable(const QStringList& names);
    // Gathers the candidates of the selected names (but those known to match
    // too many rows) afresh, as part 1.
    void gather();
    // Adds the candidates of the selected names that no part holds, as a
    // further part. False when they do not fit beside the others.
    bool add();
    // The statement that gathers the names' rows as part 1 or adds them as a
    // further part, at most `limit` of them.
    QString gathering(const QStringList& names, int part, int limit);
    // How many rows each name may bring, in the order of the names.
    QList<qint64> matchCounts(const QStringList& names);
    // Keeps the description of the candidates in the session.
    void keep();
    int count(const QString& statement);

    store::Query m_query;
    int m_limit;
    CalculationStatistics& m_statistics;
    const store::NameIndex* m_names = nullptr;
    // Rows of the table per name of mnn1.
    double m_rowsPerName = 0;
    QHash<QString, store::NameIndex::Found> m_found;

    QStringList m_keys;
    // The first name of every key, in the order of the selection.
    QStringList m_names1;
    // The version of the table read at the start of the calculation; empty
    // when there is no usable index (nothing is kept then).
    QString m_version;
    bool m_prepared = false;

    // Key -> part.
    QHash<QString, int> m_covered;
    int m_parts = 0;
    // Names that match too many rows in this version of the table.
    QSet<QString> m_tooMany;
    bool m_recovered = false;
};

} // namespace checker
