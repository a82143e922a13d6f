#include "checker/calc/Calculation.h"

#include "store/Query.h"
#include "store/SqlText.h"

namespace checker
{

QString resultLine(const QString& mnn1, const QString& mnn2, const QString& effect)
{
    return QStringLiteral("- ") + mnn1 + QStringLiteral(" + ") + mnn2 + QStringLiteral(" => ") + effect;
}

QString pairStatement(const QString& first, const QString& second)
{
    return QStringLiteral("select * from `vzaumod` where `mnn1` like '%") + store::likeText(first) +
           QStringLiteral("%' and `mnn2` like '%") + store::likeText(second) + QStringLiteral("%'; ");
}

QString warningStatement(const QString& name)
{
    return QStringLiteral("select * from `vzaumod` where `mnn1` like \"") + store::likeText(name) +
           QStringLiteral("%\" and `поле4` = \"*\"");
}

Calculation::Calculation(store::Query& pairQuery, store::Query& warningQuery)
    : m_pairQuery(pairQuery), m_warningQuery(warningQuery)
{
}

namespace
{
void runStatement(store::Query& query, const QString& statement)
{
    query.close();
    query.clearSql();
    query.addLine(statement);
    query.open();
}
} // namespace

void Calculation::run(const QStringList& selected, QStringList& result, QStringList& emptyPositions)
{
    m_pairQuery.close();
    m_pairQuery.clearSql();
    result.clear();

    const int n = selected.size();
    for (int i = 0; i < n; ++i) {
        for (int k = i + 1; k < n; ++k) {
            runStatement(m_pairQuery, pairStatement(selected.at(i), selected.at(k)));
            result.append(resultLine(m_pairQuery.field(1), m_pairQuery.field(2), m_pairQuery.field(3)));
        }
    }

    emptyPositions.clear();
    for (int i = 0; i < result.size(); ++i) {
        if (result.at(i) == emptyResultLine)
            emptyPositions.append(QString::number(i));
    }
    for (int j = emptyPositions.size() - 1; j >= 0; --j)
        result.removeAt(emptyPositions.at(j).toInt());

    for (const QString& name : selected) {
        runStatement(m_warningQuery, warningStatement(name));
        if (m_warningQuery.recordCount() > 0) {
            result.append(QString());
            result.append(warningPrefix + m_warningQuery.field(3));
        }
    }
}

} // namespace checker
