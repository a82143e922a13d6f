#include "store/Connection.h"

#include "store/DiskSpace.h"
#include "store/OwnServer.h"
#include "store/SpaceWatch.h"
#include "store/StoreLog.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <mysql.h>

#include <cerrno>
#include <sys/socket.h>

namespace store
{

namespace
{
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("selvarin-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Server modes under which the program's statements would be read differently:
// with NO_BACKSLASH_ESCAPES a backslash no longer escapes the quote that
// follows it, with ANSI_QUOTES "..." names a column instead of a text. The
// combination modes listed bring ANSI_QUOTES back when they are set again.
bool changesLiterals(const QString& mode)
{
    static const QStringList modes = {QStringLiteral("NO_BACKSLASH_ESCAPES"),
                                      QStringLiteral("ANSI_QUOTES"),
                                      QStringLiteral("ANSI"),
                                      QStringLiteral("DB2"),
                                      QStringLiteral("MAXDB"),
                                      QStringLiteral("MSSQL"),
                                      QStringLiteral("ORACLE"),
                                      QStringLiteral("POSTGRESQL")};
    return modes.contains(mode.trimmed(), Qt::CaseInsensitive);
}

// The session the statements are written for. Auto-commit is on whatever
// the server's default (a server set to autocommit=0 would roll every insert
// back when the connection closes). The statements escape quotes with a
// backslash and put texts between double quotes: whatever sql_mode the server
// was started with, the session drops the modes that would change that and
// keeps all others. Returns the server's data folder.
QString setUpSession(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT @@SESSION.sql_mode, @@datadir")) || !query.next())
        throw DbFailure(query.lastError().text(), query.lastError().nativeErrorCode());
    const QStringList modes = query.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString dataFolder = query.value(1).toString();
    QStringList kept;
    for (const QString& mode : modes) {
        if (!changesLiterals(mode))
            kept << mode.trimmed();
    }
    QString set = QStringLiteral("SET SESSION autocommit = 1");
    if (kept.size() != modes.size()) {
        // Mode names are plain words: they need no escaping inside the quotes.
        for (const QString& mode : kept) {
            for (QChar c : mode) {
                if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
                    throw DbFailure(QStringLiteral("Unexpected sql_mode \"%1\"").arg(mode));
            }
        }
        set += QStringLiteral(", sql_mode = '%1'").arg(kept.join(QLatin1Char(',')));
    }
    if (!query.exec(set))
        throw DbFailure(query.lastError().text(), query.lastError().nativeErrorCode());
    return dataFolder;
}

// The connection cannot be opened because nothing answers at the address.
bool unreachable(const DbFailure& e)
{
    return e.nativeCode() == QLatin1String("2002") || e.nativeCode() == QLatin1String("2003");
}
} // namespace

Connection::Connection(ConnectionSettings settings)
    : m_settings(std::move(settings)), m_name(nextConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    if (m_settings.ownServer)
        m_spaceWatch = std::make_unique<SpaceWatch>(m_settings);
}

Connection::~Connection()
{
    m_spaceWatch.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::setSettings(const ConnectionSettings& settings)
{
    rollback();
    close();
    m_settings = settings;
    m_dataFolder.clear();
    m_pageCacheBytes = -1;
    m_lost = false;
    m_spaceWatch.reset();
    if (m_settings.ownServer)
        m_spaceWatch = std::make_unique<SpaceWatch>(m_settings);
}

Connection::Running::Running(Connection& connection) : m_connection(connection)
{
    m_connection.m_gaveUpForSpace = false;
    if (m_connection.m_spaceWatch)
        m_connection.m_spaceWatch->begin(m_connection.clientHandle(), m_connection.m_dataFolder);
}

Connection::Running::~Running()
{
    if (m_connection.m_spaceWatch)
        m_connection.m_gaveUpForSpace = m_connection.m_spaceWatch->end();
}

void Connection::open()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    if (!db.isValid())
        throw DbFailure(QStringLiteral("The QMYSQL database driver is not available"));
    if (m_settings.ownServer)
        proveOwnServer();
    const bool viaSocket = !m_settings.socket.isEmpty();
    db.setHostName(viaSocket ? QStringLiteral("localhost") : tcpHost(m_settings.host));
    db.setPort(!viaSocket && m_settings.port > 0 ? m_settings.port : -1);
    db.setDatabaseName(m_settings.database);
    db.setUserName(m_settings.user);
    db.setPassword(m_settings.password);
    QStringList options;
    if (viaSocket)
        options << QStringLiteral("UNIX_SOCKET=") + m_settings.socket;
    if (m_settings.connectTimeout > 0)
        options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(m_settings.connectTimeout);
    if (m_settings.readTimeout > 0)
        options << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(m_settings.readTimeout);
    if (m_settings.writeTimeout > 0)
        options << QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(m_settings.writeTimeout);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw failure(db.lastError());
    try {
        // The end of the connection the client library opened is the
        // server that was proved: checked again before the first statement.
        if (m_settings.ownServer) {
            MYSQL* mysql = clientHandle();
            const QString problem = mysql ? peerProblem(int(mysql_get_socket(mysql)), m_settings.serverFolder)
                                          : QStringLiteral("The connection has no socket to look at");
            if (!problem.isEmpty())
                throw DbFailure(problem, QString::fromLatin1(notOwnServerCode));
        }
        const QString folder = setUpSession(db);
        // Opened anew, the program's own server must be the one it was, as
        // the server itself tells.
        if (m_settings.ownServer && !m_dataFolder.isEmpty() && folder != m_dataFolder)
            throw DbFailure(QStringLiteral("The server at %1 works out of %2, not out of %3")
                                .arg(where(), folder, m_dataFolder));
        m_dataFolder = folder;
    } catch (const DbFailure&) {
        db.close();
        throw;
    }
}

void Connection::proveOwnServer() const
{
    const QString socket = m_settings.socket;
    QString problem;
    if (socket.isEmpty() || m_settings.serverFolder.isEmpty())
        problem =
            QStringLiteral("The program's own server is reached only through its socket, and none is known");
    if (problem.isEmpty())
        problem = socketProblem(socket);
    if (problem.isEmpty()) {
        bool listening = false;
        problem = listenerProblem(socket, m_settings.serverFolder, &listening);
        // Nothing answers: told as the client library tells it, so that the
        // callers that wait for the server know it for what it is.
        if (problem.isEmpty() && !listening)
            throw DbFailure(QStringLiteral("Can't connect to local server through socket '%1'").arg(socket),
                            QStringLiteral("2002"));
    }
    if (!problem.isEmpty()) {
        qCWarning(lcStore).noquote() << "not the program's own server:" << problem;
        throw DbFailure(problem, QString::fromLatin1(notOwnServerCode));
    }
}

void Connection::prepare()
{
    if (isOpen()) {
        if (!lost())
            return;
        close();
        m_lost = true;
        if (!m_inTransaction)
            qCInfo(lcStore).noquote() << "the connection to" << where()
                                      << "was closed by the server or the network; opening it anew";
    }
    if (m_inTransaction)
        throw DbFailure(QStringLiteral("Lost connection to server during a transaction (%1)").arg(where()),
                        QStringLiteral("2013"));
    if (!m_lost) {
        open();
        return;
    }
    openAgain();
}

void Connection::openAgain()
{
    try {
        open();
    } catch (const DbFailure& e) {
        // The program's own server stopped during the run: start it again,
        // unless the disk it needs is full.
        if (!m_revival || !m_settings.ownServer || !unreachable(e) ||
            diskFull(e.nativeCode(), e.message(), freeSpace(m_dataFolder)))
            throw;
        qCWarning(lcStore).noquote().nospace()
            << where() << " does not answer after the connection was lost (" << e.message()
            << "); starting the server again";
        if (!m_revival())
            throw;
        waitForServer();
    }
    m_lost = false;
}

void Connection::waitForServer()
{
    const QDeadlineTimer deadline(local::reviveWaitMs);
    for (;;) {
        try {
            open();
            qCInfo(lcStore).noquote() << where() << "answers again";
            return;
        } catch (const DbFailure& e) {
            if (!unreachable(e) || deadline.hasExpired())
                throw;
            // Not up yet: tried again until the time is over, then its message goes on.
        }
        QThread::msleep(100);
    }
}

st_mysql* Connection::clientHandle() const
{
    const QSqlDatabase db = database();
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (handle.metaType() != QMetaType::fromType<MYSQL*>())
        return nullptr;
    return *static_cast<MYSQL* const*>(handle.constData());
}

bool Connection::lost() const
{
    if (!isOpen())
        return false;
    // Open without a handle of the client library: nothing to talk over.
    MYSQL* mysql = clientHandle();
    if (!mysql)
        return true;
    // The client library gives its socket up when a statement found the
    // connection broken.
    const my_socket socket = mysql_get_socket(mysql);
    if (socket == MARIADB_INVALID_SOCKET)
        return true;
    // Between statements nothing is due from the server: the results are
    // read whole. A closed end reads as 0 bytes, a reset as an error; the
    // only thing a server sends unasked is the notice that it is closing.
    char byte = 0;
    for (;;) {
        const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

void Connection::beginTransaction()
{
    prepare();
    QSqlDatabase db = database();
    bool begun = false;
    {
        const Running running(*this);
        begun = db.transaction();
    }
    if (!begun)
        throw failure(db.lastError());
    m_inTransaction = true;
}

void Connection::commit()
{
    prepare();
    QSqlDatabase db = database();
    bool committed = false;
    {
        const Running running(*this);
        committed = db.commit();
    }
    if (!committed)
        throw failure(db.lastError());
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    QSqlDatabase db = database();
    if (!db.isOpen() || lost())
        return;
    if (!db.rollback())
        qCWarning(lcStore).noquote() << "rollback on" << where() << "failed:" << db.lastError().text();
}

void Connection::ensureRoom(qint64 bytes)
{
    if (!m_settings.ownServer)
        return;
    prepare();
    const qint64 free = freeSpace(m_dataFolder);
    if (free < 0)
        return;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // Room even if every page the cache can hold were still to be written:
    // nothing to ask the server.
    if (m_pageCacheBytes < 0) {
        if (!query.exec(QStringLiteral("SELECT @@aria_pagecache_buffer_size")) || !query.next())
            throw failure(query.lastError());
        m_pageCacheBytes = query.value(0).toLongLong();
    }
    if (free >= m_pageCacheBytes + local::lowDiskSpace + bytes)
        return;
    // SHOW STATUS needs no temporary table on disk: it answers on a full disk.
    if (!query.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Aria_pagecache_blocks_not_flushed'")) ||
        !query.next())
        throw failure(query.lastError());
    const qint64 blocks = query.value(1).toLongLong();
    if (!query.exec(QStringLiteral("SELECT @@aria_block_size")) || !query.next())
        throw failure(query.lastError());
    const qint64 unwritten = blocks * query.value(0).toLongLong();
    if (free - unwritten >= local::lowDiskSpace + bytes)
        return;
    qCWarning(lcStore).noquote().nospace()
        << where() << " has too little room left in " << m_dataFolder << ": " << free << " bytes free, "
        << unwritten << " bytes of pages still to be written, " << bytes << " bytes to come";
    throw DbFailure(diskFullMessage(m_dataFolder), QString(), true);
}

DbFailure Connection::failure(const QSqlError& error) const
{
    const QString message = error.text();
    const QString code = error.nativeErrorCode();
    if (m_settings.ownServer && !m_dataFolder.isEmpty() &&
        (m_gaveUpForSpace || diskFull(code, message, freeSpace(m_dataFolder)))) {
        qCWarning(lcStore).noquote().nospace()
            << where() << " ran out of disk space in " << m_dataFolder << ": " << message;
        return DbFailure(diskFullMessage(m_dataFolder), code, true);
    }
    return DbFailure(message, code);
}

QString Connection::where() const
{
    if (!m_settings.socket.isEmpty())
        return QStringLiteral("%1@%2").arg(m_settings.database, m_settings.socket);
    return QStringLiteral("%1@%2:%3").arg(m_settings.database, tcpHost(m_settings.host)).arg(m_settings.port);
}

void Connection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

bool Connection::isOpen() const
{
    return database().isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace store
