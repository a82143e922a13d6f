/*
 * Builds the statements of the exchange as plain text. Most functions return a fixed select,
 * truncate or max query, while the inserts join a column list and a value list. valueList puts
 * each value between double quotes after passing it through sqlText(), and separates the values
 * with ", ". Inserts come back as two lines, the columns and then the values. The vzaumod inserts
 * are not returned directly: the builder goes into a Table::Definition, which appends the pulled
 * rows with it.
 */
#include "store/Exchange.h"

#include "store/SqlText.h"

namespace store
{

namespace
{
// ( "a", "b", ... ) with every value escaped.
QString valueList(const QStringList& values)
{
    // The opening quote is written here and the closing one at the end, and each separator closes
    // one value and opens the next, so {"a", "b"} gives ( "a", "b").
    QString out = QStringLiteral("( \"");
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("\", \"");
        out += sqlText(values.at(i));
    }
    return out + QStringLiteral("\")");
}
} // namespace

namespace mail
{
QStringList insertLines(const QString& date, const QString& gorod, const QString& special,
                        const QString& text, const QString& dr)
{
    return {QStringLiteral("INSERT INTO `mail` (  `date_` , `gorod` , `special` , `text_` , `dr` )"),
            QStringLiteral("VALUES ") + valueList({date, gorod, special, text, dr})};
}

QString queueRead()
{
    return QStringLiteral("select * from `mail`");
}

QString clearQueue()
{
    return QStringLiteral("truncate table `mail`");
}
} // namespace mail

namespace info
{
QString maxId()
{
    return QStringLiteral("select max(id) from `info`");
}

QString newerThan(qint64 watermark)
{
    // The watermark is an integer, so arg() writes only its digits between the quotes and no
    // escaping is done.
    return QStringLiteral("select * from `info` where `id` > \"%1\"").arg(watermark);
}

QStringList insertUnreadLines(const QString& date, const QString& text)
{
    return {QStringLiteral("INSERT INTO `info` (  `new` , `date_` , `text_` )"),
            QStringLiteral("VALUES ") + valueList({QStringLiteral("1"), date, text}) + QLatin1Char(';')};
}

QString unreadNewVersion()
{
    return QStringLiteral("select `text_`, `new` from `info` where `new` = \"1\" and `text_` like \"%Новая "
                          "версия%\"");
}
} // namespace info

namespace vzaumod
{
QString maxId()
{
    return QStringLiteral("select max(`id`) from `vzaumod`");
}

QString newerThan(const QString& watermark)
{
    // This watermark is text, so unlike the news one it goes through sqlText() before it is
    // quoted.
    return QStringLiteral("select * from `vzaumod` where `id` > \"") + sqlText(watermark) +
           QStringLiteral("\";");
}

namespace
{
QString insertRow(const QStringList& values)
{
    return QStringLiteral("INSERT INTO `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) VALUES ") +
           valueList(values);
}
} // namespace

Table::Definition appendTable()
{
    Table::Definition d;
    // Only id is flagged true and given length 0; the other four fields are strings of length 255.
    d.fields = {{QStringLiteral("id"), true, 0},
                {QStringLiteral("mnn1"), false, 255},
                {QStringLiteral("mnn2"), false, 255},
                {QStringLiteral("effect"), false, 255},
                {QStringLiteral("Поле4"), false, 255}};
    // With limit 0 the statement returns the table's columns and no rows.
    d.readyStatement = QStringLiteral("select * from `vzaumod` limit 0");
    // insertRow receives the five values in the order of the fields above.
    d.insertStatement = &insertRow;
    return d;
}
} // namespace vzaumod

} // namespace store
