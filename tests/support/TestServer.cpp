/*
 * Runs a private MariaDB server for a test. configure() writes a my.cnf for a freshly chosen local
 * port, and start() creates the data with mariadb-install-db, which also loads db/schema.sql.
 * launch() then starts mariadbd and polls through QMYSQL until root can log in over TCP. The
 * constructor retries in fresh subfolders, and kept() reuses a folder that already has data.
 * m_serverDir and m_port outlive stop(), which lets restart() start again on the same data and
 * port. SQL is sent through the mariadb command-line client.
 */
#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace
{

// False when the file cannot be opened or fewer bytes were written than given.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Falls back to "root" when the uid has no passwd entry. The result is used as the user= line and
// as the installer's --user, so the server runs as the account that runs the tests.
QString currentUser()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

} // namespace

// Port 0 makes the system choose a free port. The probe closes at the end of each loop pass, so
// another process may take the port before mariadbd binds it; the constructor's retries cover that
// case. Returns 0 when listening fails.
int TestServer::freePort()
{
    for (;;) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        // 3317: the port the program's server used before it listened on
        // a socket only; older builds on this machine may still use it.
        const int port = probe.serverPort();
        if (port != 3317)
            return port;
    }
}

// First collects the inodes of the process's sockets from /proc/<pid>/fd. Links there read like
// "socket:[12345]", and mid(8) plus chopped(1) leave "12345". Then it reads the process's own tcp
// and tcp6 tables. The result is empty when the pid is gone.
QList<int> TestServer::listeningPorts(qint64 pid)
{
    // Its sockets, found in the system's tables of TCP sockets.
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(QLatin1String("socket:[")))
            inodes.insert(target.mid(8).chopped(1).toLatin1());
    }
    QList<int> ports;
    for (const QString& table : {QStringLiteral("tcp"), QStringLiteral("tcp6")}) {
        QFile f(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // mid(1) skips the column header line.
        for (const QByteArray& line : f.readAll().split('\n').mid(1)) {
            // local address, state 0A (listening), inode
            const QList<QByteArray> fields = line.simplified().split(' ');
            // After simplified(), field 1 is address:port in hex, field 3 is the state and field 9
            // is the inode. For example, "0100007F:0CEB" gives port 0x0CEB, which is 3307.
            if (fields.size() > 9 && fields[3] == "0A" && inodes.contains(fields[9]))
                ports << fields[1].split(':').value(1).toInt(nullptr, 16);
        }
    }
    return ports;
}

// Searches for the last ')' because the command name inside the parentheses may itself contain
// ')'. The state letter follows it after a space. A missing or short stat file counts as not
// running.
bool TestServer::processRuns(qint64 pid)
{
    QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray stat = statFile.open(QIODevice::ReadOnly) ? statFile.readAll() : QByteArray();
    const qsizetype close = stat.lastIndexOf(')');
    if (close <= 0 || stat.size() <= close + 2)
        return false;
    // A zombie main thread still counts as running while other threads remain. "Threads:\t4" gives
    // true and "Threads:\t1" gives false.
    if (stat[close + 2] != 'Z')
        return true;
    QFile statusFile(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray status = statusFile.open(QIODevice::ReadOnly) ? statusFile.readAll() : QByteArray();
    const qsizetype threads = status.indexOf("\nThreads:");
    return threads >= 0 &&
           status.mid(threads + 9, status.indexOf('\n', threads + 1) - threads - 9).trimmed() != "1";
}

// Any listener that accepts within 500 ms counts as an answer.
bool TestServer::portAnswers(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(500);
}

// Each poll can itself wait 500 ms, so the total time can exceed ms by about one poll.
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

// Allows four minutes. On failure it returns the last 3000 bytes of the merged output; on success
// it returns an empty string.
QString TestServer::makeSampleData(const QString& programFolder)
{
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(sourceDir() + QStringLiteral("/db/make-data.sh"), {programFolder});
    if (!make.waitForFinished(240000)) {
        make.kill();
        make.waitForFinished(5000);
        return QStringLiteral("db/make-data.sh did not finish");
    }
    if (make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        return QStringLiteral("db/make-data.sh failed: ") + QString::fromUtf8(make.readAll().right(3000));
    return QString();
}

// Keeps only the lines of the [mysqld] group in app/dist/my.cnf. The key is the text before the
// first '=', so a bare flag line is its own key. A missing file gives an empty list, and then
// Tuning::Shipped behaves like the test tuning.
QStringList TestServer::shippedTuning()
{
    // Options that place or identify the server: the fixture gives its own.
    static const QStringList own{"port", "bind-address", "skip-networking", "socket", "pid-file", "user",
                                 "log-error", "lc-messages-dir", "plugin-dir", "basedir", "datadir",
                                 "character_sets-dir", "tmpdir",
                                 // relative to the folder the launcher starts the server in
                                 "secure_file_priv"};
    QFile f(sourceDir() + QStringLiteral("/app/dist/my.cnf"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList options;
    bool inServer = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inServer = line == QStringLiteral("[mysqld]");
            continue;
        }
        if (!inServer || line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (!own.contains(key))
            options.append(line);
    }
    return options;
}

TestServer::TestServer(Tuning tuning, const QStringList& serverOptions)
    : m_dir(QDir::tempPath() + QStringLiteral("/selvarin-test-XXXXXX")), m_tuning(tuning),
      m_serverOptions(serverOptions)
{
    // Each attempt uses its own subfolder (1, 2, 3) and, through configure(), a new port. The
    // stop() call ends a server that started but never answered before the next attempt.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    // Creating a data folder and starting a server on a just-probed port can
    // fail for reasons outside the code under test (another suite taking the
    // port first, say). Such a failure is retried in a fresh folder; the
    // reasons of every attempt are kept for the report.
    QStringList reasons;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString why = start(m_dir.path() + QStringLiteral("/%1").arg(attempt));
        if (why.isEmpty())
            return;
        reasons << QStringLiteral("attempt %1: %2").arg(attempt).arg(why);
        stop();
    }
    m_error = reasons.join(QLatin1Char('\n'));
}

std::unique_ptr<TestServer> TestServer::kept(Tuning tuning, const QString& folder)
{
    // Goes through the constructor tagged with Kept, which works in the caller's folder instead of
    // the temporary one.
    return std::unique_ptr<TestServer>(new TestServer(tuning, folder, Kept()));
}

TestServer::TestServer(Tuning tuning, const QString& folder, Kept) : m_tuning(tuning)
{
    const QString dir = QDir(folder).absolutePath();
    // When adverse_l already exists in the folder, only my.cnf is rewritten (with a new port)
    // before launching; otherwise the full install runs. There are no retries on this path.
    const bool made = QFile::exists(dir + QStringLiteral("/data/adverse_l/vzaumod.frm"));
    m_error = made ? configure(dir) : start(dir);
    if (made && m_error.isEmpty())
        m_error = launch(dir);
}

QString TestServer::configure(const QString& dir)
{
    // The socket's folder is the user's alone, as the program's own
    // server's is.
    if (!QDir().mkpath(dir + QStringLiteral("/tmp")) ||
        !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot create ") + dir;
    // Every call picks a new port, which start() and the Kept path then use.
    m_port = freePort();
    const QString cnf = dir + QStringLiteral("/my.cnf");
    // tmpdir is private: installers running side by side in one shared
    // /tmp now and then trip over each other's temporary tables.
    QString options = QStringLiteral("[mysqld]\n"
                                     "user=%1\n"
                                     "datadir=%2/data\n"
                                     "tmpdir=%2/tmp\n"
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
                          .arg(m_port);
    // Later options win: the shipped tuning replaces the small test sizes.
    if (m_tuning == Tuning::Shipped)
        options += shippedTuning().join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QString& option : m_serverOptions)
        options += option + QLatin1Char('\n');
    if (!writeFile(cnf, options.toUtf8()))
        return QStringLiteral("cannot write ") + cnf;
    return QString();
}

QString TestServer::start(const QString& dir)
{
    // The installer needs the my.cnf, so configure() runs first.
    if (const QString why = configure(dir); !why.isEmpty())
        return why;
    const QString cnf = dir + QStringLiteral("/my.cnf");
    const auto logTail = [&dir] {
        QFile log(dir + QStringLiteral("/mysqld.err"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
    };

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // With normal root authentication, root logs in without a password over TCP, which settings()
    // and client() rely on. --extra-file creates adverse_l with the program's tables during
    // installation.
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--defaults-file=") + cnf, QStringLiteral("--basedir=/usr"),
                   QStringLiteral("--user=") + currentUser(),
                   QStringLiteral("--auth-root-authentication-method=normal"),
                   QStringLiteral("--skip-test-db"),
                   QStringLiteral("--extra-file=") + sourceDir() + QStringLiteral("/db/schema.sql")});
    // The installer may exit 0 after a failure: check what it left as well.
    const bool installed = install.waitForFinished(120000) && install.exitStatus() == QProcess::NormalExit &&
                           install.exitCode() == 0 && QFile::exists(dir + QStringLiteral("/data/mysql")) &&
                           QFile::exists(dir + QStringLiteral("/data/adverse_l/vzaumod.frm"));
    if (!installed)
        return QStringLiteral("mariadb-install-db failed: ") +
               QString::fromUtf8(install.readAll().right(2000)) + logTail();
    return launch(dir);
}

QString TestServer::launch(const QString& dir)
{
    // Set before anything can fail, so restart() can retry even after a failed launch.
    m_serverDir = dir;
    const QString cnf = dir + QStringLiteral("/my.cnf");
    const auto logTail = [&dir] {
        QFile log(dir + QStringLiteral("/mysqld.err"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
    };
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->start(QStringLiteral("/usr/sbin/mariadbd"), {QStringLiteral("--defaults-file=") + cnf});
    // This only shows that the program was executed, not that it accepts connections.
    if (!m_server->waitForStarted(10000))
        return QStringLiteral("mariadbd did not start");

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
        // The loop stops early if mariadbd exits, for example because the port was taken, instead
        // of waiting the full 60 s.
        while (!deadline.hasExpired() && m_server->state() == QProcess::Running) {
            if (db.open()) {
                ready = true;
                db.close();
                break;
            }
            QThread::msleep(50);
        }
    }
    // db was declared in the inner block and is destroyed by now; Qt requires that before
    // removeDatabase.
    QSqlDatabase::removeDatabase(probeName);
    if (!ready)
        return QStringLiteral("mariadbd does not answer: ") + logTail();
    return QString();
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
        // terminate() asks for an orderly shutdown so the data stays usable for restart(). kill()
        // is used only after 20 s.
        m_server->terminate();
        if (!m_server->waitForFinished(20000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
    // m_serverDir and m_port are kept, so restart() relaunches on the same data and port.
    m_server.reset();
}

void TestServer::kill()
{
    if (!m_server)
        return;
    // With no orderly shutdown this behaves like a crash of the server.
    m_server->kill();
    m_server->waitForFinished(10000);
    m_server.reset();
}

QString TestServer::restart()
{
    stop();
    if (m_serverDir.isEmpty())
        return QStringLiteral("the server was never started");
    const QString why = launch(m_serverDir);
    // m_error now reflects the latest start rather than the first one.
    m_error = why;
    return why;
}

qint64 TestServer::pid() const
{
    // Returns 0 when no server process exists.
    return m_server ? m_server->processId() : 0;
}

QString TestServer::socket() const
{
    return m_serverDir + QStringLiteral("/mysql.sock");
}

store::ConnectionSettings TestServer::ownSettings() const
{
    return store::localSettings(socket(), dataDir());
}

store::ConnectionSettings TestServer::settings() const
{
    store::ConnectionSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_port;
    s.database = QStringLiteral("adverse_l");
    // No password is set; see the installer's root authentication method.
    s.user = QStringLiteral("root");
    return s;
}

QString TestServer::client(const QStringList& args, const QByteArray& input) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // --no-defaults keeps the option files of the running user out. utf8mb4 matches the UTF-8
    // bytes that run() sends.
    QStringList all = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                       QStringLiteral("-h127.0.0.1"),   QStringLiteral("-P%1").arg(m_port),
                       QStringLiteral("-uroot"),        QStringLiteral("--default-character-set=utf8mb4")};
    all += args;
    p.start(QStringLiteral("mariadb"), all);
    if (!p.waitForStarted(10000))
        return QStringLiteral("cannot start the mariadb client");
    // The SQL is sent on standard input; closing the channel lets the client finish.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return QStringLiteral("the mariadb client did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString out = QString::fromUtf8(p.readAll());
        // Output is returned only on failure; a failure with no output gets a fixed text.
        return out.isEmpty() ? QStringLiteral("mariadb client failed") : out;
    }
    return QString();
}

QString TestServer::run(const QString& sql, const QString& database) const
{
    // A bare argument to the client names its default database.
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
    // Rows are removed with DELETE, unlike the TRUNCATE in ProjectServer::clearTables. A failure
    // only produces a warning.
    const QString err = run(QStringLiteral("DELETE FROM `vzaumod`; DELETE FROM `info`; DELETE FROM `mail`;"));
    if (!err.isEmpty())
        qWarning("clearing the test tables failed: %s", qPrintable(err));
}
