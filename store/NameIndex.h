#pragma once

#include "store/DistinctValues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <vector>

namespace store
{

class Connection;

namespace vzaumod::index
{
struct State;
}

// The names of one column of the interaction table (mnn1 or mnn2) as its
// index holds them (store/VzaumodIndex.h), in memory: each distinct value
// byte for byte, with its hash (the key of its rows in the index) and, for
// mnn1, the position of its first row.
//
// The names a LIKE pattern of the calculation or a comparison of the name
// lookups can match are found here without asking the server: a superset of
// them, so that the statements that read their rows (through the hashes)
// and apply the very same condition find every row the server's statement
// over the whole table finds. Under cp1251_general_ci the server compares a
// LIKE pattern character by character by its weight (letters of either case
// share one), "%" matching any run of characters and "_" any one; a name
// can only match when every run of plain characters of the pattern occurs
// in it, weight for weight, so those are looked for. "=" compares values as
// if the shorter were padded with blanks: two values are equal exactly when
// their weights are once the trailing weights of a blank are dropped. The
// weights are the server's own, read once.
class NameIndex
{
public:
    // column: 1 for mnn1, 2 for mnn2.
    explicit NameIndex(int column);

    // Reads the names the index got since the last refresh (all of them once
    // the index was built anew). The state must be that of a usable index.
    // Throws DbFailure.
    void refresh(Connection& connection, const vzaumod::index::State& state);
    bool loaded() const { return !m_generation.isEmpty(); }

    int size() const { return int(m_hash.size()); }
    quint32 hash(int i) const { return m_hash[size_t(i)]; }
    // The position of the first row holding the name (mnn1); -1 when not known.
    qint64 firstRow(int i) const { return m_firstRow.empty() ? -1 : m_firstRow[size_t(i)]; }
    // The name's weights, one byte per character.
    QByteArrayView weights(int i) const
    {
        return QByteArrayView(m_weights.constData() + m_start[size_t(i)],
                              m_start[size_t(i) + 1] - m_start[size_t(i)]);
    }
    // The weight of a blank.
    char blankWeight() const { return m_blank; }

    // Names that a pattern's LIKE may match: `text` is the name the pattern
    // is made of (store::likeText: "%" and "_" wildcards, everything else
    // itself), searched anywhere in the value ('%text%') or at its start
    // ('text%'). At most `most` names are returned; more are reported by
    // `tooMany` and an empty list.
    struct Found {
        std::vector<int> names;
        bool tooMany = false;
    };
    Found containing(const QString& text, int most) const;
    Found beginningWith(const QString& text, int most) const;
    // Names equal to the text as "=" compares under cp1251_general_ci.
    Found equalTo(const QString& text, int most) const;

    // The distinct hashes of names.
    QList<quint32> hashes(const std::vector<int>& names) const;

    // The names with a first row (mnn1), in the order of their first rows,
    // as the completion data of `rows` rows.
    DistinctValues firstRows(int rows) const;

    // For tests only: the program does not use what follows.
    // The name's text.
    QString text(int i) const;

private:
    // Forgets every name.
    void clear();
    struct Pattern {
        std::vector<QByteArray> runs;
        // The pattern begins with a plain character.
        bool anchored = false;
    };
    Pattern compile(const QString& text) const;
    QByteArray fold(const QString& text) const;
    Found matching(const Pattern& pattern, bool atStart, int most) const;
    int nameAt(qsizetype offset) const;
    void readWeights(Connection& connection);

    int m_column;
    QString m_generation;
    qint64 m_lastSeq = 0;
    std::array<char, 256> m_weight{};
    char m_blank = ' ';
    // Every name's bytes (cp1251) and weights, one after another.
    QByteArray m_bytes;
    QByteArray m_weights;
    std::vector<quint32> m_start{0};
    std::vector<quint32> m_hash;
    std::vector<qint64> m_firstRow;
};

// The names of the interaction table held in memory for the calculation, the
// name lookups, the search box and the browser: of mnn1 and of mnn2, kept for
// the whole run and brought up to date with the table's index before each
// use. The names of mnn2 are read only once a calculation needs them.
struct TableNames {
    NameIndex mnn1{1};
    NameIndex mnn2{2};
};

} // namespace store
