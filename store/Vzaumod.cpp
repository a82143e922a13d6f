#include "store/Vzaumod.h"

#include "store/SqlText.h"

namespace store::vzaumod
{

QString checkStatement()
{
    return QStringLiteral("select * from `vzaumod`");
}

QString completionStatement()
{
    return QStringLiteral("select `mnn1` from `vzaumod`");
}

QString presenceStatement(const QString& text)
{
    return QStringLiteral("select * from `vzaumod` where `mnn1` like \"%") + likeText(text) +
           QStringLiteral("%\"");
}

QString aliasStatement(const QString& text)
{
    return QStringLiteral("select * from `vzaumod` where `mnn1` = \"") + sqlText(text) +
           QStringLiteral("\" and `mnn2` = \"*\"");
}

QString pairStatement(const QString& first, const QString& second)
{
    return QStringLiteral("select * from `vzaumod` where `mnn1` like '%") + likeText(first) +
           QStringLiteral("%' and `mnn2` like '%") + likeText(second) + QStringLiteral("%'; ");
}

QString warningStatement(const QString& name)
{
    return QStringLiteral("select * from `vzaumod` where `mnn1` like \"") + likeText(name) +
           QStringLiteral("%\" and `поле4` = \"*\"");
}

} // namespace store::vzaumod
