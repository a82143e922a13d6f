/*
 * Finds the user's private folders and derives from them the server's socket path. userFolders()
 * offers the runtime folder and a selvarin folder in the cache, each kept only when
 * store::privateFolder() accepts it. serverSocket() hashes the data folder's full path and returns
 * the first candidate whose path is usable as a socket path.
 */
#include "app/lifecycle/UserFolder.h"

#include "store/OwnServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace app
{

QStringList userFolders()
{
    QStringList folders;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (store::privateFolder(runtime))
        folders << runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString own = cache + QStringLiteral("/selvarin");
        // The results of mkpath and chmod are not checked; privateFolder() alone decides whether
        // the folder is kept. The chmod also narrows an existing folder to 0700.
        QDir().mkpath(own);
        ::chmod(QFile::encodeName(own).constData(), 0700);
        if (store::privateFolder(own))
            folders << own;
    }
    return folders;
}

QString userFolder()
{
    // value(0) gives an empty string when the list is empty.
    return userFolders().value(0);
}

namespace
{
// The connection hands the socket's path to the client library in a list of
// options separated by semicolons; a path in the option file cannot hold a
// line break.
bool usableSocketPath(const QString& path)
{
    // The limit is compared with the encoded byte length, not with the number of characters.
    if (QFile::encodeName(path).size() > socketPathLimit || path.contains(QLatin1Char(';')))
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
} // namespace

QString serverSocket(const QString& dataFolder, const QStringList& folders)
{
    const QFileInfo data(dataFolder);
    // The canonical path resolves links, so one folder reached by two paths gets one socket; a
    // folder that does not exist yet is hashed by its absolute path.
    const QString full = data.exists() ? data.canonicalFilePath() : data.absoluteFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(full), QCryptographicHash::Sha1).toHex();
    for (const QString& folder : folders) {
        // The first 16 hex digits of the SHA-1 are used. When a folder's path makes the socket
        // path too long, the next folder is tried.
        const QString path = folder + QStringLiteral("/selvarin-") + QString::fromLatin1(hash.left(16)) +
                             QStringLiteral(".sock");
        if (usableSocketPath(path))
            return path;
    }
    return QString();
}

} // namespace app
