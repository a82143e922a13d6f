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

// --- Synchronisation --------------------------------------------------------

QString watermarkStatement()
{
    return QStringLiteral("select max(`id`) from `vzaumod`");
}

QString newerStatement(const QString& watermark)
{
    return QStringLiteral("select * from `vzaumod` where `id` > \"") + sqlText(watermark) +
           QStringLiteral("\";");
}

namespace
{
QString appendStatement(const QStringList& values)
{
    return QStringLiteral("INSERT INTO `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) VALUES ") +
           valueList(values);
}
} // namespace

Table::Definition appendTable()
{
    Table::Definition d;
    d.fields = {{QStringLiteral("id"), true, 0},
                {QStringLiteral("mnn1"), false, 255},
                {QStringLiteral("mnn2"), false, 255},
                {QStringLiteral("effect"), false, 255},
                {QStringLiteral("Поле4"), false, 255}};
    d.readyStatement = QStringLiteral("select * from `vzaumod` limit 0");
    d.insertStatement = &appendStatement;
    return d;
}

} // namespace store::vzaumod
