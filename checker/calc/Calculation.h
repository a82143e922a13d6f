#pragma once

#include "store/DbFailure.h"

#include <QList>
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

// What a calculation gives.
struct CalculationResult {
    // The result list's lines.
    QStringList lines;
    // The positions of the empty result lines among the pair lines, in
    // ascending order, as the clean-up step collected them.
    QList<int> emptyPositions;
    // Whether the clean-up step ran; until it has, emptyPositions is empty
    // and the empty result lines are still among the lines.
    bool cleanedUp = false;
};

// A statement of the calculation failed: the database layer's message, and
// the result as far as it got (exactly the lines appended before the
// failure; empty result lines stay when the clean-up step had not run).
class CalculationFailure : public store::DbFailure
{
public:
    CalculationFailure(const QString& message, CalculationResult partial);
    const CalculationResult& partial() const { return m_partial; }

private:
    CalculationResult m_partial;
};

// What a calculation asked of the server.
struct CalculationStatistics {
    // Statements that read the whole of `vzaumod`: pair and warning queries
    // asked of it, and the scans that gather candidate rows.
    int tableStatements = 0;
    // Pair and warning queries asked of the candidate rows.
    int candidateStatements = 0;
    // How often the candidate rows were gathered.
    int candidateBuilds = 0;
};

// The interaction calculation over an ordered list of selected names.
//
// Every pair of selected names (earlier name as mnn1, later name as mnn2) is
// looked up through pairQuery and gives one result line from its first row;
// the lines of pairs that found nothing are then removed (their positions are
// collected first); finally every selected name with a warning row adds an
// empty line and its warning line, through warningQuery. A failing statement
// throws CalculationFailure.
//
// Plain asks every pair and warning query of the whole table, one full scan
// each. Candidates (the default) gives the same lines: it first gathers, in
// one scan, the rows whose mnn1 contains a selected name (CandidateRows) and
// asks the same queries of them, in the same order, each for its first row
// in the order of a full scan; it keeps them for the next calculation on the
// same connection while the table is unchanged. A statement over the
// candidates that fails gathers them anew once; what fails again is asked of
// the whole table, so a failure ends the calculation at the same statement
// and with the same message as Plain.
class Calculation
{
public:
    enum class Strategy { Candidates, Plain };

    Calculation(store::Query& pairQuery, store::Query& warningQuery,
                Strategy strategy = Strategy::Candidates);

    CalculationResult run(const QStringList& selected);

    // For tests and benchmarks only: the program does not use what follows.
    // The most candidate rows gathered (CandidateRows::defaultLimit).
    void setCandidateLimit(int rows) { m_candidateLimit = rows; }
    // What the last run asked.
    const CalculationStatistics& statistics() const { return m_statistics; }

private:
    store::Query& m_pairQuery;
    store::Query& m_warningQuery;
    Strategy m_strategy;
    int m_candidateLimit;
    CalculationStatistics m_statistics;
};

} // namespace checker
