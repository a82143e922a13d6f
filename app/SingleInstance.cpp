#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QLocalSocket>
#include <QWidget>

namespace app
{

SingleInstance::SingleInstance(const QString& programFileName, QObject* parent)
    : QObject(parent), m_key(keyFor(programFileName))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::keyFor(const QString& programFileName)
{
    QString name = programFileName;
    // Keep the name readable but safe as a file name.
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c.isSpace())
            c = QLatin1Char('_');
    }
    return QStringLiteral("selvarin-instance-") + name;
}

bool SingleInstance::acquire()
{
    m_lock =
        std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + m_key + QStringLiteral(".lock"));
    // A lock left by a copy that died is taken over at once (its process is gone).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock->error() == QLockFile::LockFailedError)
        return false;
    // No lock could be made at all: go on as the only copy.
    m_lock.reset();
    listen();
    return true;
}

void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(m_key);
    if (!m_server->listen(m_key))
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
    QLocalSocket socket;
    socket.connectToServer(m_key);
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
