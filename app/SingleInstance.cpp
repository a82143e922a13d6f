#include "app/SingleInstance.h"

#include "app/lifecycle/UserFolder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{

SingleInstance::SingleInstance(const QString& programFileName, const QString& folder, QObject* parent)
    : QObject(parent), m_key(keyFor(programFileName)), m_folder(folder)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::keyFor(const QString& programFileName)
{
    // A socket's path is short (107 bytes): a long name is cut and told
    // apart by its hash.
    QString name = programFileName;
    if (name.size() > 32) {
        const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
        name = name.left(16) + QLatin1Char('-') + QString::fromLatin1(hash.left(16));
    }
    // Keep the name readable but safe as a file name.
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c.isSpace())
            c = QLatin1Char('_');
    }
    return QStringLiteral("selvarin-instance-") + name;
}

QString SingleInstance::userFolder()
{
    return app::userFolder();
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    const QString path = m_folder + QLatin1Char('/') + m_key + QStringLiteral(".socket");
    // A socket's path holds at most 107 bytes: in a folder with a long path
    // the key is replaced by its hash.
    if (QFile::encodeName(path).size() <= 100)
        return path;
    const QByteArray hash = QCryptographicHash::hash(m_key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_folder + QStringLiteral("/selvarin-") + QString::fromLatin1(hash.left(12)) +
           QStringLiteral(".socket");
}

int SingleInstance::openLock()
{
    const QByteArray path = QFile::encodeName(lockPath());
    // Not inherited by the programs this one starts (the database server
    // would hold the lock after the program has ended); not opened through a
    // link, and nothing that blocks on opening.
    constexpr int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), flags, 0600);
        struct stat status {
        };
        if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            return fd;
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        else if (error != ELOOP && error != EISDIR && error != EACCES && error != EPERM && error != ENXIO &&
                 error != ENOTDIR && error != ETXTBSY)
            break;
        // Something else lies there: a folder, a link, a file that is not
        // this user's. The user's own folder lets it be replaced.
        struct stat there {
        };
        if (::lstat(path.constData(), &there) == 0 &&
            (S_ISDIR(there.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) != 0)
            break;
    }
    m_problem =
        QStringLiteral("Не удалось проверить, не запущена ли программа уже: на месте файла %1 лежит "
                       "то, что программа не может заменить. Удалите это и запустите программу снова.")
            .arg(lockPath());
    return -1;
}

SingleInstance::Outcome SingleInstance::acquire()
{
    // Without a folder of the user's own no guard can be kept: go on as the
    // only copy (the database server, whose socket lives there too, will
    // tell).
    if (m_folder.isEmpty())
        return Outcome::OnlyCopy;
    m_lock = openLock();
    if (m_lock < 0)
        return Outcome::Refused;
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
        listen();
        return Outcome::OnlyCopy;
    }
    const int error = errno;
    ::close(m_lock);
    m_lock = -1;
    if (error == EWOULDBLOCK)
        return Outcome::SecondCopy;
    m_problem = QStringLiteral("Не удалось проверить, не запущена ли программа уже: файл %1 нельзя "
                               "заблокировать (%2).")
                    .arg(lockPath(), QString::fromLocal8Bit(std::strerror(error)));
    return Outcome::Refused;
}

void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that died is replaced: this copy holds the lock.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("activate"))
                    emit activationRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::activateRunningCopy()
{
    if (m_folder.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("activate\n");
    socket.flush();
    socket.waitForBytesWritten(2000);
    socket.waitForDisconnected(2000);
    return true;
}

void bringForward()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow()) {
                window = w;
                break;
            }
        }
    }
    if (!window)
        return;
    if (window->isMinimized()) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->showNormal();
    } else {
        window->raise();
    }
    window->activateWindow();
}

} // namespace app
