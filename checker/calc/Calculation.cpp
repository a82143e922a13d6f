/*
 * Turns an ordered list of selected names into result lines. It does one pair lookup per pair of
 * names, drops the lines of pairs that found nothing, then does one warning lookup per name. Every
 * lookup goes through the ask lambda, which uses the candidate rows when they hold the name's rows
 * and the whole table otherwise. Any database failure is rethrown as CalculationFailure, which
 * carries the lines built so far.
 */
#include "checker/calc/Calculation.h"

#include "checker/calc/CalcLog.h"
#include "checker/calc/CandidateRows.h"

#include "store/Query.h"
#include "store/Vzaumod.h"

#include <optional>
#include <type_traits>

namespace checker
{

QString resultLine(const QString& mnn1, const QString& mnn2, const QString& effect)
{
    // Example: mnn1 "a", mnn2 "b" and effect "c" give "- a + b => c"; three empty fields give
    // exactly emptyResultLine.
    return QStringLiteral("- ") + mnn1 + QStringLiteral(" + ") + mnn2 + QStringLiteral(" => ") + effect;
}

CalculationFailure::CalculationFailure(const QString& message, CalculationResult partial)
    : store::DbFailure(message), m_partial(std::move(partial))
{
}

Calculation::Calculation(store::Query& pairQuery, store::Query& warningQuery, Strategy strategy)
    : m_pairQuery(pairQuery), m_warningQuery(warningQuery), m_strategy(strategy),
      m_candidateLimit(CandidateRows::defaultLimit)
{
}

CalculationResult Calculation::run(const QStringList& selected)
{
    namespace v = store::vzaumod;
    m_pairQuery.close();
    m_pairQuery.clearSql();
    m_statistics = {};
    CalculationResult result;

    std::optional<CandidateRows> candidates;
    // Candidate rows exist only under Strategy::Candidates; for an empty selection, prepare
    // gathers nothing.
    if (m_strategy == Strategy::Candidates) {
        candidates.emplace(m_pairQuery.connection(), m_candidateLimit, m_statistics);
        candidates->prepare(selected);
    }
    // Opens the statement of a pair or warning: over the candidates when they
    // hold the name's rows, otherwise over the whole table.
    const auto ask = [&](store::Query& query, const QString& name, const auto& overCandidates,
                         const QString& overTable) {
        // Callers pass nullptr when there are no candidates, so this branch and its use of
        // candidates are left out at compile time.
        if constexpr (!std::is_null_pointer_v<std::decay_t<decltype(overCandidates)>>) {
            const QString key = v::nameKey(name);
            // A failure gathers the candidates anew once; a second one
            // leaves the statement to the whole table.
            for (int attempt = 0; attempt < 2 && candidates->part(key) > 0; ++attempt) {
                try {
                    query.openSql({overCandidates(candidates->part(key))});
                    ++m_statistics.candidateStatements;
                    return;
                } catch (const store::DbFailure& e) {
                    qCInfo(lcCalc).noquote()
                        << "a statement over the candidate rows failed, they are gathered anew:"
                        << e.message();
                    candidates->recover();
                }
            }
        }
        // Reached when the name has no candidate part or both attempts failed; a failure here goes
        // to the outer catch.
        ++m_statistics.tableStatements;
        query.openSql({overTable});
    };

    try {
        const int n = selected.size();
        for (int i = 0; i < n; ++i) {
            // Pairs take i < k: three names give (0,1), (0,2), (1,2) in that order, so the earlier
            // name is always mnn1.
            for (int k = i + 1; k < n; ++k) {
                const QString& first = selected.at(i);
                const QString& second = selected.at(k);
                if (candidates)
                    ask(
                        m_pairQuery, first,
                        [&](int part) { return v::candidatePairStatement(first, second, part); },
                        v::firstPairStatement(first, second));
                else
                    ask(m_pairQuery, first, nullptr, v::pairStatement(first, second));
                result.lines.append(
                    resultLine(m_pairQuery.field(1), m_pairQuery.field(2), m_pairQuery.field(3)));
            }
        }

        // Positions are collected in ascending order and removed from last to first, so earlier
        // indices stay valid: lines [A, empty, B, empty] give positions [1, 3], and removing 3
        // then 1 leaves [A, B].
        for (int i = 0; i < result.lines.size(); ++i) {
            if (result.lines.at(i) == emptyResultLine)
                result.emptyPositions.append(i);
        }
        for (int j = result.emptyPositions.size() - 1; j >= 0; --j)
            result.lines.removeAt(result.emptyPositions.at(j));
        // Set only after the removal, so a failure in the warning loop reports cleanedUp with the
        // positions filled.
        result.cleanedUp = true;

        for (const QString& name : selected) {
            if (candidates)
                ask(
                    m_warningQuery, name, [&](int part) { return v::candidateWarningStatement(name, part); },
                    v::firstWarningStatement(name));
            else
                ask(m_warningQuery, name, nullptr, v::warningStatement(name));
            // Each name with a warning row adds two lines: an empty separator and the prefixed
            // third field.
            if (m_warningQuery.recordCount() > 0) {
                result.lines.append(QString());
                result.lines.append(warningPrefix + m_warningQuery.field(3));
            }
        }
    } catch (const store::DbFailure& e) {
        throw CalculationFailure(e.message(), std::move(result));
    }
    return result;
}

} // namespace checker
