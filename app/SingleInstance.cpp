#include "app/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{

namespace
{

// A folder (not a link to one) of this user that nobody else may enter.
bool privateFolder(const QString& path)
{
    struct stat status {
    };
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

} // namespace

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
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (privateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString own = cache + QStringLiteral("/selvarin");
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(own).constData(), 0700);
    return privateFolder(own) ? own : QString();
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

bool SingleInstance::acquire()
{
    // Without a folder of the user's own no guard can be kept: go on as the
    // only copy.
    if (m_folder.isEmpty())
        return true;
    // Not inherited by the programs this one starts (the database server
    // would hold the lock after the program has ended).
    m_lock =
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0)
        return true;
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
        listen();
        return true;
    }
    const bool taken = errno == EWOULDBLOCK;
    ::close(m_lock);
    m_lock = -1;
    // No lock could be made at all: go on as the only copy.
    return !taken;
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
