#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace store
{
class Query;
}

namespace checker
{

struct CalculationStatistics;

// The fields of a pair query's first row that a result line shows; all
// empty when the query finds no row.
struct PairRow {
    QString mnn1;
    QString mnn2;
    QString effect;
};

// Where a calculation gets the first row of each pair and warning query.
// Whatever the way, the row is the one the statement asked of the whole
// table returns first (store::vzaumod::pairStatement, warningStatement), and
// a failure throws store::DbFailure with the message that statement would
// give.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // Before the statements of a selection are asked, in the order
    // pair(i, k) for i < k, then warning(i). Never throws.
    virtual void prepare(const QStringList& selected) = 0;
    virtual PairRow pair(const QString& first, const QString& second) = 0;
    // The effect of the warning query's first row; none without a row.
    virtual std::optional<QString> warning(const QString& name) = 0;
};

// Every statement asked of the whole table, one scan each, in the pair
// query and the warning query handed in: the way the others are measured
// against.
class WholeTable : public RowSource
{
public:
    WholeTable(store::Query& pairQuery, store::Query& warningQuery, CalculationStatistics& statistics)
        : m_pairQuery(pairQuery), m_warningQuery(warningQuery), m_statistics(statistics)
    {
    }
    void prepare(const QStringList&) override {}
    PairRow pair(const QString& first, const QString& second) override;
    std::optional<QString> warning(const QString& name) override;

private:
    store::Query& m_pairQuery;
    store::Query& m_warningQuery;
    CalculationStatistics& m_statistics;
};

} // namespace checker
