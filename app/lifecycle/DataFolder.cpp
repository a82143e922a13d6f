#include "app/lifecycle/DataFolder.h"

#include "store/OwnServer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{

QString dataFolderOf(const QString& folder)
{
    return folder + QStringLiteral("data");
}

QString errorLogOf(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/mysqld.err");
}

namespace
{

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096);
}

// The launcher takes the lock before it starts the server and hands it on to
// the server process, which holds it until it has ended.
bool lockHeld(const QString& dataFolder)
{
    const QByteArray path = QFile::encodeName(dataFolder + QStringLiteral("/mysqld-max.lock"));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The pid file names a live server process (not one that has ended and waits
// to be reaped) working in the data folder. A server of another folder that
// took over a stale number works elsewhere; another user's server does not
// show its folder and counts.
bool pidFileNamesServer(const QString& dataFolder)
{
    const QByteArray text = readSmallFile(dataFolder + QStringLiteral("/mysqld.pid"));
    bool number = false;
    const qint64 pid = text.split('\n').value(0).trimmed().toLongLong(&number);
    if (!number || pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QByteArray stat = readSmallFile(proc + QStringLiteral("stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close <= 0 || stat.size() <= close + 2 || stat[close + 2] == 'Z')
        return false;
    const QByteArray name = readSmallFile(proc + QStringLiteral("comm")).trimmed();
    if (name != "mariadbd" && name != "mysqld")
        return false;
    const QString cwd = QFile::symLinkTarget(proc + QStringLiteral("cwd"));
    return cwd.isEmpty() || store::sameFolder(cwd, dataFolder);
}

} // namespace

bool folderServerRuns(const QString& dataFolder)
{
    return lockHeld(dataFolder) || pidFileNamesServer(dataFolder);
}

} // namespace app
