#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace
{

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QString currentUser()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

} // namespace

int TestServer::freePort()
{
    for (;;) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        const int port = probe.serverPort();
        if (port != store::local::port)
            return port;
    }
}

bool TestServer::portAnswers(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(500);
}

bool TestServer::waitPortClosed(int port, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!portAnswers(port))
            return true;
        QThread::msleep(100);
    }
    return false;
}

TestServer::TestServer() : m_dir(QStringLiteral("/tmp/selvarin-test-XXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    const QString dir = m_dir.path();
    m_port = freePort();
    const QString cnf = dir + QStringLiteral("/my.cnf");
    const QByteArray options = QStringLiteral("[mysqld]\n"
                                              "user=%1\n"
                                              "datadir=%2/data\n"
                                              "socket=%2/mysql.sock\n"
                                              "pid-file=%2/mysqld.pid\n"
                                              "log-error=%2/mysqld.err\n"
                                              "port=%3\n"
                                              "bind-address=127.0.0.1\n"
                                              "skip-name-resolve\n"
                                              "lc-messages-dir=/usr/share/mysql\n"
                                              "character-set-server=cp1251\n"
                                              "collation-server=cp1251_general_ci\n"
                                              "sql_mode=STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION\n"
                                              "innodb_log_file_size=16M\n"
                                              "innodb_buffer_pool_size=32M\n"
                                              "performance_schema=OFF\n")
                                   .arg(currentUser(), dir)
                                   .arg(m_port)
                                   .toUtf8();
    if (!writeFile(cnf, options)) {
        m_error = QStringLiteral("cannot write ") + cnf;
        return;
    }

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--defaults-file=") + cnf, QStringLiteral("--basedir=/usr"),
                   QStringLiteral("--user=") + currentUser(),
                   QStringLiteral("--auth-root-authentication-method=normal"),
                   QStringLiteral("--skip-test-db"),
                   QStringLiteral("--extra-file=") + sourceDir() + QStringLiteral("/db/schema.sql")});
    if (!install.waitForFinished(120000) || !QFile::exists(dir + QStringLiteral("/data/mysql"))) {
        m_error = QStringLiteral("mariadb-install-db failed: ") + QString::fromUtf8(install.readAll());
        return;
    }

    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->start(QStringLiteral("/usr/sbin/mariadbd"), {QStringLiteral("--defaults-file=") + cnf});
    if (!m_server->waitForStarted(10000)) {
        m_error = QStringLiteral("mariadbd did not start");
        return;
    }

    // Wait until the server answers.
    const QString probeName = QStringLiteral("selvarin-test-probe-%1").arg(m_port);
    QDeadlineTimer deadline(60000);
    bool ready = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), probeName);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setUserName(QStringLiteral("root"));
        db.setDatabaseName(QStringLiteral("adverse_l"));
        while (!deadline.hasExpired() && m_server->state() == QProcess::Running) {
            if (db.open()) {
                ready = true;
                db.close();
                break;
            }
            QThread::msleep(50);
        }
    }
    QSqlDatabase::removeDatabase(probeName);
    if (!ready) {
        QFile log(dir + QStringLiteral("/mysqld.err"));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("mariadbd does not answer: ") + QString::fromUtf8(log.readAll().right(2000));
    }
}

TestServer::~TestServer()
{
    stop();
}

void TestServer::stop()
{
    if (!m_server)
        return;
    if (m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        if (!m_server->waitForFinished(20000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
    m_server.reset();
}

qint64 TestServer::pid() const
{
    return m_server ? m_server->processId() : 0;
}

store::ConnectionSettings TestServer::settings() const
{
    store::ConnectionSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_port;
    s.database = QStringLiteral("adverse_l");
    s.user = QStringLiteral("root");
    return s;
}

QString TestServer::client(const QStringList& args, const QByteArray& input) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                       QStringLiteral("-h127.0.0.1"),   QStringLiteral("-P%1").arg(m_port),
                       QStringLiteral("-uroot"),        QStringLiteral("--default-character-set=utf8mb4")};
    all += args;
    p.start(QStringLiteral("mariadb"), all);
    if (!p.waitForStarted(10000))
        return QStringLiteral("cannot start the mariadb client");
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return QStringLiteral("the mariadb client did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString out = QString::fromUtf8(p.readAll());
        return out.isEmpty() ? QStringLiteral("mariadb client failed") : out;
    }
    return QString();
}

QString TestServer::run(const QString& sql, const QString& database) const
{
    return client({database}, sql.toUtf8());
}

QString TestServer::runFile(const QString& path, const QString& database) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path;
    return client({database}, f.readAll());
}

void TestServer::clearTables() const
{
    const QString err = run(QStringLiteral("DELETE FROM `vzaumod`; DELETE FROM `info`; DELETE FROM `mail`;"));
    if (!err.isEmpty())
        qWarning("clearing the test tables failed: %s", qPrintable(err));
}
