#pragma once

#include <QString>
#include <QStringList>

// The statements on the news table `info`. Every value goes in through
// sqlText(), whatever it holds.
namespace store::info
{

// --- Synchronisation --------------------------------------------------------

// The local news watermark: the highest id, NULL for an empty table.
QString watermarkStatement();

// The project's news above the watermark.
QString newerStatement(qint64 watermark);

// The insert of one pulled news item, unread, two lines. It keeps the
// project's id, so the local watermark is the highest id pulled: a run that
// follows a failed one asks for exactly the items still missing, whatever
// gaps the project's numbering has. An empty date is written as NULL.
QStringList insertUnreadLines(qint64 id, const QString& date, const QString& text);

// The unread items that announce a new version.
QString newVersionStatement();

// --- Change history and news notice ----------------------------------------

// Every item, newest date first.
QString historyStatement();

// The unread items (new = "1"), newest date first.
QString unreadStatement();

// Marks every item read; it has no condition, so every row becomes "0".
QString markReadStatement();

} // namespace store::info
