#pragma once

#include <QDate>
#include <QString>

namespace exchange
{

// The sender identification stored with every feedback message: the name of
// the standard time of the system's time zone, one blank, the computer's
// name. A computer name that cannot be read or is longer than 15 characters
// is replaced by "(Unknown)".
QString senderIdentification();
QString senderIdentification(const QString& standardTimeName, const QString& computerName);

// The long name of the system time zone's standard time, in Russian whatever
// the machine's locale (for Moscow "Москва, стандартное время", for UTC
// "Всемирное координированное время"); UTC's for a zone the system does not
// know (its clock then keeps universal time).
QString standardTimeName();
// The host name the system reports; empty when it cannot be read.
QString computerName();

// A date as the program displays it, dd.mm.yyyy, whatever the machine's locale.
QString displayDate(const QDate& date);

} // namespace exchange
