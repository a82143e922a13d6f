#include "store/SpaceWatch.h"

#include "store/DiskSpace.h"
#include "store/OwnServer.h"
#include "store/StoreLog.h"

#include <QByteArray>

#include <mysql.h>

#include <sys/socket.h>
#include <unistd.h>

namespace store
{

namespace
{
// The state SHOW PROCESSLIST gives a statement that waits in the server's
// wait_for_free_space().
constexpr const char* waitingForSpace = "Waiting for someone to free space";
// Seconds the watch's own connection waits to connect and for an answer.
constexpr unsigned int clientTimeout = 5;
} // namespace

SpaceWatch::SpaceWatch(ConnectionSettings settings) : m_settings(std::move(settings)) {}

SpaceWatch::~SpaceWatch()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

void SpaceWatch::begin(st_mysql* connection, const QString& dataFolder)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread(&SpaceWatch::run, this);
        if (m_socket >= 0)
            ::close(m_socket);
        const my_socket socket = connection ? mysql_get_socket(connection) : MARIADB_INVALID_SOCKET;
        m_socket = socket != MARIADB_INVALID_SOCKET ? ::dup(socket) : -1;
        m_running = m_socket >= 0;
        if (m_running) {
            const char* host = nullptr;
            const char* unixSocket = nullptr;
            unsigned int port = 0;
            mariadb_get_infov(connection, MARIADB_CONNECTION_HOST, &host);
            mariadb_get_infov(connection, MARIADB_CONNECTION_UNIX_SOCKET, &unixSocket);
            mariadb_get_infov(connection, MARIADB_CONNECTION_PORT, &port);
            // The thread reads these only while a statement runs.
            m_host = host ? QByteArray(host) : QByteArray();
            m_unixSocket = unixSocket ? QByteArray(unixSocket) : QByteArray();
            m_port = port;
        }
        m_dataFolder = dataFolder;
        ++m_statement;
        m_abandoned = false;
        m_lookAt = Clock::now() + firstLook;
    }
    m_changed.notify_all();
}

bool SpaceWatch::end()
{
    // Waits while the thread acts on the statement that has just ended.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
}

void SpaceWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_running || m_abandoned) {
            // Nothing to watch: the connection of the watch is not kept.
            if (m_client) {
                lock.unlock();
                closeClient();
                lock.lock();
                continue;
            }
            m_changed.wait(lock);
            continue;
        }
        if (Clock::now() < m_lookAt) {
            m_changed.wait_until(lock, m_lookAt);
            continue;
        }
        const quint64 statement = m_statement;
        const QString dataFolder = m_dataFolder;
        const QByteArray host = m_host;
        const QByteArray unixSocket = m_unixSocket;
        const unsigned int port = m_port;
        lock.unlock();
        const qint64 free = dataFolder.isEmpty() ? -1 : freeSpace(dataFolder);
        const bool full =
            (free >= 0 && free < fullBelow) || serverWaitsForSpace(host, port, unixSocket, dataFolder);
        lock.lock();
        if (!m_running || m_statement != statement)
            continue;
        if (full) {
            // Under the lock: the statement cannot end meanwhile, and the
            // descriptor is still the copy of its socket.
            qCWarning(lcStore).noquote() << "the program's server waits for disk space; the statement that "
                                            "has run for a while is no longer waited for";
            ::shutdown(m_socket, SHUT_RDWR);
            m_abandoned = true;
        }
        m_lookAt = Clock::now() + lookAgain;
    }
    lock.unlock();
    closeClient();
}

bool SpaceWatch::serverWaitsForSpace(const QByteArray& host, unsigned int port, const QByteArray& unixSocket,
                                     const QString& dataFolder)
{
    if (!m_client) {
        m_client = mysql_init(nullptr);
        if (!m_client)
            return false;
        mysql_options(m_client, MYSQL_OPT_CONNECT_TIMEOUT, &clientTimeout);
        mysql_options(m_client, MYSQL_OPT_READ_TIMEOUT, &clientTimeout);
        mysql_options(m_client, MYSQL_OPT_WRITE_TIMEOUT, &clientTimeout);
        const QByteArray user = m_settings.user.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        if (!mysql_real_connect(m_client, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                                password.constData(), nullptr, port,
                                unixSocket.isEmpty() ? nullptr : unixSocket.constData(), 0)) {
            qCWarning(lcStore).noquote() << "the disk space watch cannot reach the server:"
                                         << QString::fromUtf8(mysql_error(m_client));
            closeClient();
            return false;
        }
        // Through the program's socket: the server there must still be the
        // program's own before it is asked anything.
        const QString problem =
            unixSocket.isEmpty() ? QString() : peerProblem(int(mysql_get_socket(m_client)), dataFolder);
        if (!problem.isEmpty()) {
            qCWarning(lcStore).noquote()
                << "the disk space watch found no server of the program's own:" << problem;
            closeClient();
            return false;
        }
    }
    // SHOW PROCESSLIST needs no temporary table: it answers on a full disk.
    if (mysql_query(m_client, "SHOW PROCESSLIST") != 0) {
        closeClient();
        return false;
    }
    MYSQL_RES* result = mysql_store_result(m_client);
    if (!result) {
        closeClient();
        return false;
    }
    bool waits = false;
    const unsigned int fields = mysql_num_fields(result);
    // Id, User, Host, db, Command, Time, State, ...: any statement that
    // waits, the watched one or one it waits for.
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        if (fields > 6 && row[6] && qstrcmp(row[6], waitingForSpace) == 0)
            waits = true;
    }
    mysql_free_result(result);
    return waits;
}

void SpaceWatch::closeClient()
{
    if (m_client)
        mysql_close(m_client);
    m_client = nullptr;
}

} // namespace store
