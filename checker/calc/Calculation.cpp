#include "checker/calc/Calculation.h"

#include "checker/calc/CandidateRows.h"
#include "checker/calc/Candidates.h"
#include "checker/calc/RowSource.h"

#include "store/Query.h"

namespace checker
{

QString resultLine(const QString& mnn1, const QString& mnn2, const QString& effect)
{
    return QStringLiteral("- ") + mnn1 + QStringLiteral(" + ") + mnn2 + QStringLiteral(" => ") + effect;
}

CalculationFailure::CalculationFailure(const QString& message, CalculationResult partial)
    : store::DbFailure(message), m_partial(std::move(partial))
{
}

Calculation::Calculation(store::Query& pairQuery, store::Query& warningQuery, Strategy strategy,
                         store::TableNames* names)
    : m_pairQuery(pairQuery), m_warningQuery(warningQuery), m_strategy(strategy), m_names(names),
      m_candidateLimit(CandidateRows::defaultLimit)
{
}

Calculation::~Calculation() = default;

CalculationResult Calculation::run(const QStringList& selected)
{
    m_pairQuery.close();
    m_pairQuery.clearSql();
    m_statistics = {};
    std::unique_ptr<RowSource> source;
    if (m_strategy == Strategy::Candidates)
        source = std::make_unique<Candidates>(m_pairQuery, m_warningQuery, m_candidateLimit, m_statistics,
                                              m_names);
    else
        source = std::make_unique<WholeTable>(m_pairQuery, m_warningQuery, m_statistics);
    source->prepare(selected);

    CalculationResult result;
    try {
        // The pairs, earlier name first.
        const int n = int(selected.size());
        for (int i = 0; i < n; ++i) {
            for (int k = i + 1; k < n; ++k) {
                const PairRow row = source->pair(selected.at(i), selected.at(k));
                result.lines.append(resultLine(row.mnn1, row.mnn2, row.effect));
            }
        }

        // The lines of pairs that found nothing go, collected first.
        for (int i = 0; i < result.lines.size(); ++i) {
            if (result.lines.at(i) == emptyResultLine)
                result.emptyPositions.append(i);
        }
        for (int j = int(result.emptyPositions.size()) - 1; j >= 0; --j)
            result.lines.removeAt(result.emptyPositions.at(j));
        result.cleanedUp = true;

        // The warnings.
        for (const QString& name : selected) {
            if (const std::optional<QString> effect = source->warning(name)) {
                result.lines.append(QString());
                result.lines.append(warningPrefix + *effect);
            }
        }
    } catch (const store::DbFailure& e) {
        throw CalculationFailure(e.message(), std::move(result));
    }
    return result;
}

} // namespace checker
