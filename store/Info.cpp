/*
 * Returns the statements on the news table. Most are fixed text. newerStatement inserts the
 * integer watermark. insertUnreadLines builds a two-line insert through literalList: the id and
 * the unread flag are quoted and the date goes through dateValue.
 */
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

QStringList insertUnreadLines(qint64 id, const QString& date, const QString& text)
{
    // The id is quoted text like the other values, and new is always "1", so every pulled item
    // arrives unread.
    return {QStringLiteral("INSERT INTO `info` (  `id` , `new` , `date_` , `text_` )"),
            QStringLiteral("VALUES ") +
                literalList({quoted(QString::number(id)), quoted(QStringLiteral("1")), dateValue(date),
                             quoted(text)}) +
                QLatin1Char(';')};
}

QString newVersionStatement()
{
    return QStringLiteral("select `text_`, `new` from `info` where `new` = \"1\" and `text_` like \"%Новая "
                          "версия%\"");
}

// --- Change history and news notice ----------------------------------------

QString historyStatement()
{
    return QStringLiteral("select * from `info` order by `date_` desc");
}

QString unreadStatement()
{
    // Only the unread filter separates this from historyStatement; the order by date is the same.
    return QStringLiteral("select * from `info` where `new` = \"1\" order by `date_` desc");
}

QString markReadStatement()
{
    // Sent with its two trailing blanks.
    return QStringLiteral("UPDATE `info` SET `new` = \"0\"  ");
}

} // namespace store::info
