#pragma once

#include <QRandomGenerator>
#include <QStringList>

#include <climits>

namespace store
{
class Query;
}

// Synthetic interaction data for the benchmarks: INN-like names and effect
// texts out of a small vocabulary, and a vzaumod table filled with them. The
// same seed gives the same data, so that the figures of two runs compare.
namespace bench
{

// What names and texts are made of.
struct Vocabulary {
    QStringList syllables;
    QStringList endings;
    // Put after a name now and then; none: no salt, and no draw for one.
    QStringList salts;
    QStringList effectWords;
    // A name outside these lengths is drawn anew.
    int shortestName = 0;
    int longestName = INT_MAX;
};

// The usual vocabulary: names of 8 to 30 letters, about 30% with a salt.
const Vocabulary& vocabulary();

QString pick(QRandomGenerator& rng, const QStringList& list);

// An INN-like name: "Фуросемид", "Ксилометазолин гидрохлорид".
QString medicineName(QRandomGenerator& rng, const Vocabulary& words = vocabulary());

// `count` different names, in the order they were drawn.
QStringList medicineNames(QRandomGenerator& rng, int count, const Vocabulary& words = vocabulary());

// How an effect text ends: cut at the length drawn for it, or with its last
// word whole (at most the 255 characters a column holds).
enum class TextEnd { AtLength, WholeWord };

// A sentence of `shortest` to 255 characters.
QString effectText(QRandomGenerator& rng, int shortest, TextEnd end = TextEnd::AtLength,
                   const Vocabulary& words = vocabulary());

// A value as a quoted SQL string.
QString literal(const QString& value);

// The shape of a filled vzaumod table.
struct TableShape {
    quint32 seed = 0;
    int shortestEffect = 40;
    TextEnd effectEnd = TextEnd::AtLength;
};

struct FilledTable {
    // The rows/20 distinct names, in the order they were drawn.
    QStringList names;
    // The names that have rows of their own (mnn1), in the order of their first row.
    QStringList byFirstRow;
};

// Replaces the content of vzaumod with `rows` rows over rows/20 names: about
// 2% alias rows, 2% warning rows, the rest pair rows.
FilledTable fillTable(store::Query& query, int rows, const TableShape& shape);

} // namespace bench
