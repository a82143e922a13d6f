#include "exchange/core/SenderIdentity.h"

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
    return QTimeZone::systemTimeZone().displayName(QTimeZone::StandardTime, QTimeZone::LongName);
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
