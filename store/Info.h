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

// The insert of one pulled news item, unread, two lines.
QStringList insertUnreadLines(const QString& date, const QString& text);

// The unread items that announce a new version.
QString newVersionStatement();

} // namespace store::info
