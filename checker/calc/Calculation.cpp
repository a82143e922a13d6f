#include "checker/calc/Calculation.h"

#include "store/Query.h"
#include "store/Vzaumod.h"

namespace checker
{

QString resultLine(const QString& mnn1, const QString& mnn2, const QString& effect)
{
    return QStringLiteral("- ") + mnn1 + QStringLiteral(" + ") + mnn2 + QStringLiteral(" => ") + effect;
}

CalculationFailure::CalculationFailure(const QString& message, CalculationResult partial)
    : store::DbError(message), m_partial(std::move(partial))
{
}

Calculation::Calculation(store::Query& pairQuery, store::Query& warningQuery)
    : m_pairQuery(pairQuery), m_warningQuery(warningQuery)
{
}

CalculationResult Calculation::run(const QStringList& selected)
{
    m_pairQuery.close();
    m_pairQuery.clearSql();
    CalculationResult result;

    try {
        const int n = selected.size();
        for (int i = 0; i < n; ++i) {
            for (int k = i + 1; k < n; ++k) {
                m_pairQuery.openSql({store::vzaumod::pairStatement(selected.at(i), selected.at(k))});
                result.lines.append(
                    resultLine(m_pairQuery.field(1), m_pairQuery.field(2), m_pairQuery.field(3)));
            }
        }

        for (int i = 0; i < result.lines.size(); ++i) {
            if (result.lines.at(i) == emptyResultLine)
                result.emptyPositions.append(i);
        }
        for (int j = result.emptyPositions.size() - 1; j >= 0; --j)
            result.lines.removeAt(result.emptyPositions.at(j));
        result.cleanedUp = true;

        for (const QString& name : selected) {
            m_warningQuery.openSql({store::vzaumod::warningStatement(name)});
            if (m_warningQuery.recordCount() > 0) {
                result.lines.append(QString());
                result.lines.append(warningPrefix + m_warningQuery.field(3));
            }
        }
    } catch (const store::DbError& e) {
        throw CalculationFailure(e.message(), std::move(result));
    }
    return result;
}

} // namespace checker
