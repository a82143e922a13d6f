#pragma once

#include <QString>
#include <optional>

namespace store
{
class Query;
}

namespace checker
{

// What the main window asks the interaction table about the name in its
// search box before it takes it into the list.
class NameLookup
{
public:
    // presence and alias: the queries the two statements run in (the main
    // window's ZQuery1 and ZQuery2_proverka).
    NameLookup(store::Query& presence, store::Query& alias);

    // Whether the table knows the text: a row whose mnn1 contains it
    // ("Добавить в список"). Throws store::DbFailure.
    bool inTable(const QString& text);

    // The name under which the table holds the medicine when the text is one
    // of its aliases (letter case aside), none otherwise (the question on
    // leaving the search box). Throws store::DbFailure.
    std::optional<QString> heldName(const QString& text);

private:
    store::Query& m_presence;
    store::Query& m_alias;
};

} // namespace checker
