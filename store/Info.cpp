#include "store/Info.h"

#include "store/SqlText.h"

namespace store::info
{

// --- Synchronisation --------------------------------------------------------

QString watermarkStatement()
{
    return QStringLiteral("select max(id) from `info`");
}

QString newerStatement(qint64 watermark)
{
    return QStringLiteral("select * from `info` where `id` > \"%1\"").arg(watermark);
}

QStringList insertUnreadLines(const QString& date, const QString& text)
{
    return {QStringLiteral("INSERT INTO `info` (  `new` , `date_` , `text_` )"),
            QStringLiteral("VALUES ") + valueList({QStringLiteral("1"), date, text}) + QLatin1Char(';')};
}

QString newVersionStatement()
{
    return QStringLiteral("select `text_`, `new` from `info` where `new` = \"1\" and `text_` like \"%Новая "
                          "версия%\"");
}

} // namespace store::info
