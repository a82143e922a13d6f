#include "store/Connection.h"

#include "store/DbError.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QStringList>

namespace store
{

namespace
{
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("selvarin-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}
} // namespace

Connection::Connection(ConnectionSettings settings)
    : m_settings(std::move(settings)), m_name(nextConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::setSettings(const ConnectionSettings& settings)
{
    close();
    m_settings = settings;
}

void Connection::open()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    if (!db.isValid())
        throw DbError(QStringLiteral("The QMYSQL database driver is not available"));
    db.setHostName(tcpHost(m_settings.host));
    db.setPort(m_settings.port > 0 ? m_settings.port : -1);
    db.setDatabaseName(m_settings.database);
    db.setUserName(m_settings.user);
    db.setPassword(m_settings.password);
    QStringList options;
    if (m_settings.connectTimeout > 0)
        options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(m_settings.connectTimeout);
    if (m_settings.readTimeout > 0)
        options << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(m_settings.readTimeout);
    if (m_settings.writeTimeout > 0)
        options << QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(m_settings.writeTimeout);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw DbError(db.lastError().text());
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
