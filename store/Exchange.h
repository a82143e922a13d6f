#pragma once

// The statements of the online exchange: the feedback queue, the news and the
// interaction rows that a synchronisation pulls. Every value goes into a
// statement through sqlText(), whatever it holds.

#include "store/Table.h"

#include <QString>
#include <QStringList>

namespace store
{

namespace mail
{
// The insert of one feedback message, two lines: the column list, the values.
// Used for the local queue and for the project's server alike.
QStringList insertLines(const QString& date, const QString& gorod, const QString& special,
                        const QString& text, const QString& dr);
// Every queued message; positions 1 to 5 are date_, gorod, special, text_, dr.
QString queueRead();
// Empties the queue.
QString clearQueue();
} // namespace mail

namespace info
{
// The local news watermark: the highest id, NULL for an empty table.
QString maxId();
// The project's news above the watermark.
QString newerThan(qint64 watermark);
// The insert of one pulled news item, unread, two lines.
QStringList insertUnreadLines(const QString& date, const QString& text);
// Unread items announcing a new version.
QString unreadNewVersion();
} // namespace info

namespace vzaumod
{
// The local interaction watermark: the highest id, NULL for an empty table.
QString maxId();
// The project's interaction rows above the watermark (given as text, empty
// for an empty local table).
QString newerThan(const QString& watermark);
// The table object through which pulled rows are appended: id (integer),
// mnn1, mnn2, effect, Поле4 (strings of 255).
Table::Definition appendTable();
} // namespace vzaumod

} // namespace store
