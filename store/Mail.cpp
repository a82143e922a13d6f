/*
 * Returns the statements on the mail queue: a fixed select, a truncate, and a two-line insert
 * whose values go through literalList, with the date through dateValue and the four texts quoted.
 */
#include "store/Mail.h"

#include "store/SqlText.h"

namespace store::mail
{

QStringList insertLines(const QString& date, const QString& gorod, const QString& special,
                        const QString& text, const QString& dr)
{
    return {QStringLiteral("INSERT INTO `mail` (  `date_` , `gorod` , `special` , `text_` , `dr` )"),
            QStringLiteral("VALUES ") +
                literalList({dateValue(date), quoted(gorod), quoted(special), quoted(text), quoted(dr)})};
}

QString queueStatement()
{
    return QStringLiteral("select * from `mail`");
}

QString clearStatement()
{
    return QStringLiteral("truncate table `mail`");
}

} // namespace store::mail
