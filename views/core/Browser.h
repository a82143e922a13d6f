#pragma once

#include "store/DistinctValues.h"

#include <QByteArrayView>
#include <vector>

namespace store
{
class Connection;
class PagedResult;
class Query;
struct TableNames;
} // namespace store

namespace views
{

// The number of groups "group by" a column forms ("Количество препаратов":
// the rows of "select count(`mnn1`) from `vzaumod` group by `mnn1`"),
// counted from the weights of its distinct values under a collation with one
// weight per character that compares as if the shorter text were padded
// with blanks (cp1251_general_ci): two values fall into one group exactly
// when their weights are equal once the weights of trailing blanks are
// dropped. NULL makes a group of its own.
int medicineCount(const std::vector<QByteArrayView>& weights, char blankWeight, bool nullGroup);

// What the table browser shows at an opening besides its rows.
struct BrowserContent {
    // The values of mnn1 for its search box, in the order of their first rows.
    store::DistinctValues searchValues;
    // The medicine count; -1 when no weights count it (another collation):
    // countMedicines() then asks the server.
    int medicines = -1;
};

// What an opening through the table's index made, kept for the next while
// the index gives the same version of the table.
struct BrowserMemory {
    QString version;
    store::DistinctValues searchValues;
    int medicines = -1;
};

// Opens the browser's result ("select * from `vzaumod`", in the order the
// server returns it) in `result`, a page at a time:
// - while the interaction table's index knows every row's position, through
//   the index (store::IndexedRows): nothing is read but the index's pages,
//   and the names of mnn1 (kept in `names`) give the search box's values
//   and, from their weights, the medicine count (both kept in `memory`
//   while the table is unchanged);
// - otherwise by one pass over the ids and names of every row
//   (store::RowKeys), the rows then read by their ids; the medicine count
//   from the weights of that pass;
// - where ids do not identify the rows, the whole result (store::WholeRows).
// Throws store::DbFailure; the result is closed then.
BrowserContent openBrowser(store::Connection& connection, store::TableNames& names,
                           store::PagedResult& result, BrowserMemory& memory);

// The medicine count as the server's grouping gives it: the record count of
// the medicine count statement, opened in the count query. Throws
// store::DbFailure.
int countMedicines(store::Query& countQuery);

} // namespace views
