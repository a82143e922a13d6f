#pragma once

#include <QString>
#include <QStringList>

namespace store
{
class Query;
}

namespace checker
{

struct CalculationStatistics;

// Where a calculation gets the first row of each pair and warning query.
// Whatever the way, the row is the one the statement asked of the whole
// table returns first (store::vzaumod::pairStatement, warningStatement),
// opened in the query handed in, its fields in the positions of
// "select * from `vzaumod`"; and a failure throws store::DbFailure with the
// message that statement would give.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // Before the statements of a selection are asked, in the order
    // pair(i, k) for i < k, then warning(i). Never throws.
    virtual void prepare(const QStringList& selected) = 0;
    virtual void pair(store::Query& query, const QString& first, const QString& second) = 0;
    virtual void warning(store::Query& query, const QString& name) = 0;
};

// Every statement asked of the whole table, one scan each: the way the
// others are measured against.
class WholeTable : public RowSource
{
public:
    explicit WholeTable(CalculationStatistics& statistics) : m_statistics(statistics) {}
    void prepare(const QStringList&) override {}
    void pair(store::Query& query, const QString& first, const QString& second) override;
    void warning(store::Query& query, const QString& name) override;

private:
    CalculationStatistics& m_statistics;
};

} // namespace checker
