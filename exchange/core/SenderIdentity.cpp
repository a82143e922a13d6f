#include "exchange/core/SenderIdentity.h"

#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

namespace exchange
{

QString senderIdentification(const QString& standardTimeName, const QString& computerName)
{
    const bool readable = !computerName.isEmpty() && computerName.size() <= 15;
    return standardTimeName + QLatin1Char(' ') + (readable ? computerName : QStringLiteral("(Unknown)"));
}

QString standardTimeName()
{
    // In the program's language whatever the machine's locale.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString name =
        QTimeZone::systemTimeZone().displayName(QTimeZone::StandardTime, QTimeZone::LongName, russian);
    if (!name.isEmpty())
        return name;
    // A zone the system does not know (TZ naming no zone) has no name; the
    // system's clock then keeps universal time.
    return QTimeZone(QByteArrayLiteral("Etc/UTC"))
        .displayName(QTimeZone::StandardTime, QTimeZone::LongName, russian);
}

QString computerName()
{
    return QSysInfo::machineHostName();
}

QString senderIdentification()
{
    return senderIdentification(standardTimeName(), computerName());
}

QString displayDate(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace exchange
