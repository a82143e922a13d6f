#pragma once

#include <QStringList>

namespace store
{
class Query;
}

namespace exchange
{

// The statement procedure: close, clear, add the lines, then open or execute.
void openStatement(store::Query& query, const QStringList& lines);
void execStatement(store::Query& query, const QStringList& lines);

} // namespace exchange
