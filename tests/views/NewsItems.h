#pragma once

#include "store/Connection.h"
#include "store/Query.h"

#include <QString>
#include <QStringList>

// News items that the views' suites put into `info`.
namespace newsitems
{

// Two items, neither unread: one read, one flagged neither "1" nor "0".
inline const QString noneUnread =
    QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES "
                   "('0', '2025-01-01', 'Прочитано'), ('2', '2025-02-01', 'Иначе');");

// Twenty items "Новость 1" to "Новость 20", dated not in id order; 4, 11 and
// 17 are unread (2025-09-01, 2025-08-22, 2025-02-08), 6 and 8 are flagged
// neither "1" nor "0", the others read.
inline QString twentyWithThreeUnread()
{
    QStringList values;
    for (int i = 1; i <= 20; ++i) {
        QString flag = QStringLiteral("0");
        if (i == 4 || i == 11 || i == 17)
            flag = QStringLiteral("1");
        else if (i == 6)
            flag = QStringLiteral("2");
        else if (i == 8)
            flag = QString();
        // Item i is dated day (i * 7) % 28 + 1 of 2025's months.
        values << QStringLiteral("('%1', '2025-%2-%3', 'Новость %4')")
                      .arg(flag)
                      .arg((i * 5) % 12 + 1, 2, 10, QLatin1Char('0'))
                      .arg((i * 7) % 28 + 1, 2, 10, QLatin1Char('0'))
                      .arg(i);
    }
    return QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES ") +
           values.join(QLatin1Char(',')) + QLatin1Char(';');
}

// One unread item "Новость", then the table renamed away.
inline const QString unreadTableGone =
    QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES ('1', '2026-03-02', 'Новость');"
                   "RENAME TABLE info TO info_gone;");

// An unread item "Новость" and a read one, and a trigger that refuses every
// update with "Обновление запрещено".
inline const QString updateRefused =
    QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES "
                   "('1', '2026-03-02', 'Новость'), ('0', '2026-01-01', 'Старая');"
                   "CREATE TRIGGER info_refused BEFORE UPDATE ON info FOR EACH ROW "
                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Обновление запрещено';");

// Four items, the second unread, the third without a date.
inline const QString fourItems =
    QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES "
                   "('0', '2025-03-14', 'Первая'), ('1', '2026-03-02', 'Непрочитанная'),"
                   "('0', NULL, 'Без даты'), ('0', '2025-10-20', 'Средняя');");

// Puts back the table a case renamed or gave a trigger.
inline const QString dropChanged =
    QStringLiteral("DROP TRIGGER IF EXISTS info_refused; DROP TABLE IF EXISTS info, info_gone;");

// The flag `new` of every item, in id order.
inline QStringList flags(store::Connection& connection)
{
    store::Query q(connection);
    q.openSql({QStringLiteral("select `new` from `info` order by `id`")});
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0);
    return out;
}

} // namespace newsitems
