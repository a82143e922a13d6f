#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace store
{
class Query;
struct TableNames;
} // namespace store

namespace checker
{

// What the main window asks the interaction table about the name in its
// search box before it takes it into the list.
//
// With the table's names (store::TableNames) at hand the answers come
// through the table's index where it can give them: no name of the table
// can match (the index's names hold every value), or the rows of the names
// that may match are read through it and the statement's own condition picks
// among them, the first one in the order of a scan. Otherwise, or when that
// fails, the statements ask the whole table, for their first row only: the
// answer is the same.
class NameLookup
{
public:
    // presence and alias: the queries the two statements run in (the main
    // window's ZQuery1 and ZQuery2_proverka); names: kept for the run, none
    // to ask the whole table always.
    NameLookup(store::Query& presence, store::Query& alias, store::TableNames* names = nullptr);

    // Whether the table knows the text: a row whose mnn1 contains it
    // ("Добавить в список"). Throws store::DbFailure.
    bool inTable(const QString& text);

    // The name under which the table holds the medicine when the text is one
    // of its aliases (letter case aside), none otherwise (the question on
    // leaving the search box). Throws store::DbFailure.
    std::optional<QString> heldName(const QString& text);

private:
    enum class Through { Nothing, Index, Table };
    // How the statement over the names equal to the text, or containing it,
    // is best asked (Nothing: no row can match); the hashes when through the
    // index. firstRow: the statement's first row is read, not only whether
    // it has one.
    Through way(const QString& text, bool equal, bool firstRow, QList<quint32>& hashes);

    store::Query& m_presence;
    store::Query& m_alias;
    store::TableNames* m_names;
};

} // namespace checker
