/*
 * Runs a statement on a query in a fixed order: close it, clear its text, add the lines one by
 * one, then either open it for rows or execute it.
 */
#include "exchange/core/Statement.h"

#include "store/Query.h"

namespace exchange
{

namespace
{
void prepare(store::Query& query, const QStringList& lines)
{
    query.close();
    query.clearSql();
    for (const QString& line : lines)
        query.addLine(line);
}
} // namespace

void openStatement(store::Query& query, const QStringList& lines)
{
    prepare(query, lines);
    query.open();
}

void execStatement(store::Query& query, const QStringList& lines)
{
    prepare(query, lines);
    query.execSql();
}

} // namespace exchange
