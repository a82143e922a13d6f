#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The synthetic interaction tables the benchmarks share, made once and kept:
// a table of ten million rows takes a quarter of an hour to fill.
namespace bench
{

struct KeptTable {
    // The folder of a throwaway server (TestServer's kept folder): its
    // option file and its data folder "data".
    QString folder;
    // The table's rows/20 names in the order they were drawn, and those with
    // rows of their own in the order of their first rows.
    QStringList names;
    QStringList byFirstRow;
};

// The folder `work`/rows-`rows` with the table of `rows` rows (fillTable with
// the benchmarks' seed, effects of 40 to 255 characters ending with a whole
// word), filled the first time it is asked for. The table is filled without
// the interaction table's index, as a data folder of an earlier build holds
// it; whoever starts on it first builds the index. None when it cannot be made.
std::optional<KeptTable> keptTable(const QString& work, int rows);

// Where the benchmarks keep their tables unless told otherwise.
QString defaultWork();

} // namespace bench
