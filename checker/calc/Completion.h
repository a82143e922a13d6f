#pragma once

#include "store/DistinctValues.h"

namespace store
{
class Connection;
struct TableNames;
} // namespace store

namespace checker
{

// The completion data of the main window's search box: every mnn1 of the
// interaction table in the order the server returns the whole table, held
// as its distinct values in the order of their first rows
// (store::DistinctValues). While the table's index knows the position of
// every row (store::vzaumod::index::State::pristine) they are its names of
// mnn1 in the order of their first rows; otherwise they are read as the
// rows of the whole table arrive. Throws store::DbFailure.
store::DistinctValues completionData(store::Connection& connection, store::TableNames& names);

} // namespace checker
