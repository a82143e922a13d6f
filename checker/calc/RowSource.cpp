/*
 * Asks each pair and warning statement of the whole table, counts each one in the statistics, and
 * reads the fields of the first row.
 */
#include "checker/calc/RowSource.h"

#include "checker/calc/Calculation.h"
#include "store/Query.h"
#include "store/Vzaumod.h"

namespace checker
{

namespace v = store::vzaumod;

PairRow WholeTable::pair(const QString& first, const QString& second)
{
    ++m_statistics.tableStatements;
    m_pairQuery.openSql({v::pairStatement(first, second)});
    return {m_pairQuery.field(1), m_pairQuery.field(2), m_pairQuery.field(3)};
}

std::optional<QString> WholeTable::warning(const QString& name)
{
    ++m_statistics.tableStatements;
    m_warningQuery.openSql({v::warningStatement(name)});
    // No row gives no warning; otherwise its effect is field 3.
    if (m_warningQuery.recordCount() == 0)
        return std::nullopt;
    return m_warningQuery.field(3);
}

} // namespace checker
