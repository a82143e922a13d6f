#pragma once

#include "store/DbFailure.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace store
{

class Connection;

// The interaction table's index: tables beside `vzaumod` in the local
// database that let a calculation, the start and the browser find rows
// without reading the whole table. The table itself is not changed; nothing
// that reads it directly (the statements of a calculation asked of the whole
// table, the check query, the synchronisation) sees the index.
//
// - `vzaumod_keys`: every row's id with the CRC-32 of its mnn1 and of its
//   mnn2, indexed by each: the rows of given names, through their hashes.
// - `vzaumod_names1`, `vzaumod_names2`: the distinct values of mnn1 and of
//   mnn2, byte for byte (cp1251_nopad_bin: letter case and trailing blanks
//   tell values apart), each with its hash; names1 also with the position of
//   the value's first row in a scan. Values no row holds any more may stay:
//   they are read as a superset of the table's values.
// - `vzaumod_pages`: the id of every 200th row in a scan, for reading the
//   rows of any position.
// - `vzaumod_state`: one row: the row count the index holds, the highest id
//   appended, a version that changes with every change of the table,
//   whether a scan meets the rows in id order, whether rows were deleted or
//   changed since the index was built, and whether it is complete.
//
// Triggers on `vzaumod` keep the index up to date with whatever changes the
// table (another client included), row by row. The synchronisation appends
// its rows in groups through store::Table, which tells the triggers to leave
// the rows to it (appendingStatement()) and brings the index up to date once
// per few thousand rows (appendedStatements()). TRUNCATE fires no trigger:
// the row count the index holds then differs from the table's, and the index
// is not used until it is built anew. The same holds for anything that left
// the index behind (a statement of the triggers that failed), but for rows
// appended above the highest id the index holds (a program that ended
// before it brought the index up to date with the rows it appended): those
// the next ensure() adds to it.
//
// A scan of an Aria table meets the rows in the order they lie in the data
// file. Rows appended to a table without free room inside lie in the order
// they came: building the index first rewrites the table (ALTER TABLE ...
// FORCE copies the rows in the order a scan meets them, leaving no room
// between), and while the ids of appended rows only grow and no row was
// deleted or changed, a scan meets the rows in id order. After a row was
// deleted or changed, a row appended may fill its room: the index then no
// longer claims the id order.
namespace vzaumod::index
{

// What the index says about the table now.
struct State {
    // The index exists, is complete and holds as many rows as the table.
    bool usable = false;
    // A scan meets the rows in id order.
    bool ordered = false;
    // Ordered, and no row was deleted or changed since the index was built:
    // the positions of rows (names1's first rows, the pages) are those of
    // a scan.
    bool pristine = false;
    qint64 rows = 0;
    // Changes with every change of the table and with every build of the
    // index; the same text means the same table.
    QString version;
    // Changes with every build: the names' sequence numbers start anew.
    QString generation;
};

// Reads the state. Throws DbFailure when a statement fails; an index that is
// not there reads as not usable.
State read(Connection& connection);

// What a build did.
struct Build {
    // Built now, or there and usable already.
    bool built = false;
    bool wasUsable = false;
    // Made usable by adding the rows appended above its highest id.
    bool caughtUp = false;
    // Why the index cannot be built (the table's shape, too little disk
    // space, the server's refusal); empty otherwise.
    QString reason;
    qint64 rows = 0;
    // Milliseconds spent rewriting the table, and in all.
    qint64 rewriteMs = 0;
    qint64 totalMs = 0;
};

// Makes the index usable: adds the rows appended above the highest id it
// holds when those are all it lacks, builds it anew when it is missing,
// incomplete or does not hold the table's rows otherwise. A usable index is
// left as it is. Never throws: what fails is reported in Build::reason (and
// the index is left unusable, so that nothing relies on it).
//
// freeBytes: the free space beside the data folder (-1: unknown); the table
// is rewritten only when its size fits into that twice over.
Build ensure(Connection& connection, qint64 freeBytes);

// For tests and benchmarks only (the program never drops the index): drops
// the index and its triggers.
void drop(Connection& connection);

// Rows per page of vzaumod_pages.
constexpr int pageRows = 200;
// Rows appended by store::Table between two updates of the index.
constexpr int followRows = 5000;

// --- Following appended rows (store::Table) ---------------------------------

// Before a group of rows is inserted: the session's triggers leave its rows
// to appendedStatement().
QString appendingStatement();
// After `count` rows with ids from first to last were appended in id order
// (or fewer, when an insert failed): the session's triggers follow rows
// again, and the index is brought up to date with the rows of those ids
// (nothing when there is no index). When the range holds another number of
// rows than `count` the index no longer knows what it holds: it is not used
// until it is built anew.
QStringList appendedStatements(qint64 first, qint64 last, qint64 count);

// --- Reading the index ------------------------------------------------------

// The names of mnn1 (column 1) or mnn2 (column 2) with a sequence number
// above `after`, in that order: seq, the value's bytes in cp1251, its hash,
// and (column 1) the position of its first row.
QString namesStatement(int column, qint64 after);

// The weight under cp1251_general_ci of every byte of cp1251, as one row of
// 256 fields (hexadecimal, as weight_string gives them).
QString weightsStatement();

// The ids of every 200th row in id order: page, id.
QString pagesStatement();
// Every column of `count` rows of vzaumod from the id on, in id order.
QString rowsFromStatement(qint64 id, int count);

// Rows of vzaumod found through the hashes of a column, in id order (or in
// any order, for a caller that only asks whether there is one), columns in
// the positions of "select * from `vzaumod`": id, mnn1, mnn2, effect, Поле4.
// `condition` is a further condition on the rows (by column name); `limit`
// 0 for none.
enum class Order { ById, Any };
QString keyedRowsStatement(int column, const QList<quint32>& hashes, const QString& condition, int limit,
                           Order order = Order::ById);

// The number of rows with the hashes in a column.
QString keyedCountStatement(int column, const QList<quint32>& hashes);

// Hashes as the list of an IN condition.
QString hashList(const QList<quint32>& hashes);

} // namespace vzaumod::index
} // namespace store
