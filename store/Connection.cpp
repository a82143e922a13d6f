#include "store/Connection.h"

#include "store/DbError.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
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

// The statements escape quotes with a backslash and put texts between double
// quotes. Whatever sql_mode the server was started with, the session drops
// the modes that would change that and keeps all others.
void setSessionMode(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) || !query.next())
        throw DbError(query.lastError().text());
    const QStringList modes = query.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& mode : modes) {
        if (!changesLiterals(mode))
            kept << mode.trimmed();
    }
    if (kept.size() == modes.size())
        return;
    // Mode names are plain words: they need no escaping inside the quotes.
    for (const QString& mode : kept) {
        for (QChar c : mode) {
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
                throw DbError(QStringLiteral("Unexpected sql_mode \"%1\"").arg(mode));
        }
    }
    if (!query.exec(QStringLiteral("SET SESSION sql_mode = '%1'").arg(kept.join(QLatin1Char(',')))))
        throw DbError(query.lastError().text());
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
    try {
        setSessionMode(db);
    } catch (const DbError&) {
        db.close();
        throw;
    }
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
