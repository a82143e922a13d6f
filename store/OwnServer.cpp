/*
 * Checks, with POSIX calls, that a local database server belongs to this user and works out of the
 * expected data folder. socketProblem looks at the socket file and its folder before any
 * connection. listenerProblem makes a bare connection and hands its descriptor to peerProblem,
 * which reads the peer's credentials and compares its working folder with the data folder by
 * device and inode. Each check returns an empty text when it finds nothing against the server, and
 * otherwise a sentence saying what failed.
 */
#include "store/OwnServer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace store
{

namespace
{
bool statOf(const QString& path, struct stat* status)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), status) == 0;
}
} // namespace

bool privateFolder(const QString& path)
{
    struct stat status {
    };
    // lstat does not follow a link, so a link to a private folder is seen as a link, fails S_ISDIR
    // and is refused.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // The mask 077 covers every group and other permission bit, so any of them set, as in mode
    // 0750, makes the folder not private.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

bool sameFolder(const QString& first, const QString& second)
{
    struct stat a {
    };
    struct stat b {
    };
    if (!statOf(first, &a) || !statOf(second, &b))
        return false;
    return S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString socketProblem(const QString& socket)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(socket).constData(), &status) != 0)
        return errno == ENOENT ? QString()
                               : QStringLiteral("The socket %1 cannot be looked at: %2")
                                     .arg(socket, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISSOCK(status.st_mode))
        return QStringLiteral("%1 is not a socket").arg(socket);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("The socket %1 belongs to user %2, not to this user (%3)")
            .arg(socket)
            .arg(status.st_uid)
            .arg(::geteuid());
    const QString folder = QFileInfo(socket).path();
    if (!privateFolder(folder))
        return QStringLiteral("The socket %1 lies in %2, a folder that is not this user's alone")
            .arg(socket, folder);
    return QString();
}

QString peerProblem(int socketDescriptor, const QString& dataFolder, qint64* pid)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the process at the other end of the connection. The pid
    // is stored before the user check, so the caller gets the process id of a refused server too.
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return QStringLiteral("The server's process cannot be told: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (pid)
        *pid = peer.pid;
    if (peer.uid != ::geteuid())
        return QStringLiteral("The server (process %1) runs as user %2, not as this user (%3)")
            .arg(peer.pid)
            .arg(peer.uid)
            .arg(::geteuid());
    // The server works in its data folder: it is the folder it was started on.
    struct stat cwd {
    };
    struct stat data {
    };
    // /proc/<pid>/cwd links to the process's working folder, and statOf follows that link, so its
    // device and inode can be compared with those of dataFolder. A pid of 0 or less has no such
    // entry.
    if (peer.pid <= 0 || !statOf(QStringLiteral("/proc/%1/cwd").arg(peer.pid), &cwd))
        return QStringLiteral("The folder the server (process %1) works in cannot be looked at")
            .arg(peer.pid);
    if (!statOf(dataFolder, &data) || cwd.st_dev != data.st_dev || cwd.st_ino != data.st_ino)
        return QStringLiteral("The server (process %1) works out of %2, not out of %3")
            .arg(peer.pid)
            .arg(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(peer.pid)), dataFolder);
    return QString();
}

QString listenerProblem(const QString& socket, const QString& dataFolder, bool* listening, qint64* pid)
{
    *listening = false;
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for a terminating zero, which the zero-initialised address puts after
    // the copied bytes. A path of exactly sizeof sun_path bytes would leave no room for it.
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return QStringLiteral("The socket's path %1 is longer than %2 bytes")
            .arg(socket)
            .arg(sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The socket is non-blocking, so a connect to a listener whose backlog is full fails at once
    // with EAGAIN instead of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return QStringLiteral("No socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    QString problem;
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // Nobody listens (yet), or the server is too busy to take one more
    // connection: it does not answer now.
    if (result != 0 && errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN)
        problem = QStringLiteral("The socket %1 cannot be reached: %2")
                      .arg(socket, QString::fromLocal8Bit(std::strerror(errno)));
    // Only a completed connection sets *listening and has its peer checked. The failures tolerated
    // above leave the answer empty and *listening false.
    if (result == 0) {
        *listening = true;
        problem = peerProblem(fd, dataFolder, pid);
    }
    ::close(fd);
    return problem;
}

} // namespace store
