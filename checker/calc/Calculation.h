#pragma once

#include <QString>
#include <QStringList>

namespace store
{
class Query;
}

namespace checker
{

// The result line for a pair: "- " mnn1 " + " mnn2 " => " effect.
QString resultLine(const QString& mnn1, const QString& mnn2, const QString& effect);
// The line of a pair that found nothing.
inline const QString emptyResultLine = QStringLiteral("-  +  => ");
inline const QString warningPrefix = QStringLiteral("Обратите внимание: ");

// Statements of the calculation, with the names made safe for the literal.
// "%" and "_" in a name keep acting as wildcards.
QString pairStatement(const QString& first, const QString& second);
QString warningStatement(const QString& name);

// The interaction calculation over two ordered lists of lines.
//
// Every pair of selected names (earlier name as mnn1, later name as mnn2) is
// looked up through pairQuery and gives one result line from its first row;
// the lines of pairs that found nothing are then removed (their positions are
// collected in emptyPositions, as decimal numbers); finally every selected
// name with a warning row adds an empty line and its warning line, through
// warningQuery.
//
// `result` is cleared first and filled as the calculation goes: a failing
// statement throws store::DbError and leaves exactly the lines appended
// before it.
class Calculation
{
public:
    Calculation(store::Query& pairQuery, store::Query& warningQuery);

    void run(const QStringList& selected, QStringList& result, QStringList& emptyPositions);

private:
    store::Query& m_pairQuery;
    store::Query& m_warningQuery;
};

} // namespace checker
