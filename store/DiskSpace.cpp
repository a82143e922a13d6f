#include "store/DiskSpace.h"

#include "store/Settings.h"

#include <QDir>
#include <QStorageInfo>

namespace store
{

namespace
{

// The server refuses a write for want of space: a table it cannot extend
// ("The table 'mail' is full"), a disk it waits on.
bool refusedForSpace(int code, const QString& message)
{
    if (code == 1114 || code == 1021)
        return true;
    // The operating system's ENOSPC as the server words it in other errors.
    static const QStringList words = {QStringLiteral("Errcode: 28"), QStringLiteral("errno: 28"),
                                      QStringLiteral("error 28"), QStringLiteral("No space left on device")};
    for (const QString& w : words) {
        if (message.contains(w, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The connection broke, or the server cannot be reached at all.
bool connectionGone(int code)
{
    switch (code) {
    case 2002: // Can't connect to server (socket)
    case 2003: // Can't connect to server (TCP)
    case 2006: // Server has gone away
    case 2013: // Lost connection to server during query
    case 2055: // Lost connection to server at '...'
    case 1053: // Server shutdown in progress
        return true;
    default:
        return false;
    }
}

} // namespace

bool diskFull(const QString& nativeCode, const QString& message, qint64 freeBytes)
{
    const int code = nativeCode.toInt();
    if (refusedForSpace(code, message))
        return true;
    return connectionGone(code) && freeBytes >= 0 && freeBytes < local::lowDiskSpace;
}

QString diskFullMessage(const QString& dataFolder)
{
    // The folder on a line of its own: a long path wraps badly inside a
    // sentence. A statement that waits for space is taken up again by the
    // server once a minute: hence the minute.
    return QStringLiteral(
               "На диске не осталось места для базы данных программы.\nПапка: %1\nОсвободите место на "
               "этом диске и через минуту повторите действие.")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(dataFolder)));
}

qint64 freeSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

} // namespace store
