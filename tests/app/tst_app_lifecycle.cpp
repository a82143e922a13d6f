// The start and stop steps of the program folder's database server: the wait,
// the order of the steps, the connection check, and one real run of the
// server out of a program folder.
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "app/lifecycle/Wait.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>

using app::ServerLifecycle;

namespace
{

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray lineOf(const QByteArray& text, int position)
{
    app::LineBuffer buffer;
    buffer.setText(text);
    return buffer.lines().value(position - 1);
}

// A millisecond counter that moves only when events are dispatched.
struct FakeClock {
    quint32 now = 0;
    quint32 step = 1;
    int dispatches = 0;
    std::function<void()> onDispatch;

    app::Clock clock()
    {
        return {[this] { return now; },
                [this] {
                    if (++dispatches > 10000000)
                        throw std::runtime_error("the wait does not end");
                    now += step;
                    if (onDispatch)
                        onDispatch();
                }};
    }
};

// Records the commands instead of starting programs, with the counter and the
// option file as they stood at that moment.
class RecordingLauncher : public app::ProcessLauncher
{
public:
    struct Launch {
        QString program;
        QString parameters;
        QString workingFolder;
        quint32 at;
        QByteArray optionFile;
    };

    explicit RecordingLauncher(const FakeClock& clock) : m_clock(clock) {}

    void launch(const QString& program, const QString& parameters, const QString& workingFolder) override
    {
        launches.append({program, parameters, workingFolder, m_clock.now,
                         readAll(workingFolder + QStringLiteral("my.cnf"))});
    }

    QList<Launch> launches;

private:
    const FakeClock& m_clock;
};

// A program folder with blanks and Cyrillic letters in its path, holding a
// copy of the shipped option file.
struct ProgramFolder {
    QTemporaryDir base{QDir::tempPath() + QStringLiteral("/selvarin-lc-XXXXXX")};
    QString folder;
    QString programFile;

    explicit ProgramFolder(const QString& subfolder = QStringLiteral("Мои программы/Selvarin 1"))
    {
        folder = base.path() + QLatin1Char('/') + subfolder + QLatin1Char('/');
        programFile = folder + QStringLiteral("selvarin");
        QDir().mkpath(folder);
    }
    bool copyDist(const QString& name) const
    {
        return QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/") + name, folder + name);
    }
    QString optionFile() const { return folder + QStringLiteral("my.cnf"); }
};

bool acceptsConnections(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(1000);
}

// Stops a server still running from the program folder when the test ends
// early: by the process id it wrote into its pid file.
struct ServerLeftovers {
    QString pidFile;
    ~ServerLeftovers()
    {
        const qint64 pid = readAll(pidFile).trimmed().toLongLong();
        if (pid <= 0 || !running(pid))
            return;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        QDeadlineTimer deadline(30000);
        while (running(pid) && !deadline.hasExpired())
            QThread::msleep(100);
    }
    // A process that has ended but was not reaped yet counts as gone.
    static bool running(qint64 pid)
    {
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
    }
};

// Makes dir a complete program folder as shipped (option file, launchers,
// character sets, sample data folder), its server on the given port.
// Returns what went wrong, empty on success.
QString makeProgramFolder(const ProgramFolder& dir, int port)
{
    QByteArray cnf = readAll(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"));
    QList<QByteArray> lines = cnf.split('\n');
    int replaced = 0;
    for (QByteArray& line : lines) {
        if (line == "port=3317") {
            line = "port=" + QByteArray::number(port);
            ++replaced;
        }
    }
    if (replaced != 3) // [client], [mysqladmin], [mysqld]
        return QStringLiteral("the option file names port 3317 %1 times").arg(replaced);
    if (!writeAll(dir.optionFile(), lines.join('\n')))
        return QStringLiteral("cannot write the option file");
    if (!dir.copyDist(QStringLiteral("mysqld-max")) || !dir.copyDist(QStringLiteral("mysqladmin")) ||
        !QFileInfo(dir.folder + QStringLiteral("mysqld-max")).isExecutable())
        return QStringLiteral("cannot copy the launchers");
    QDir().mkpath(dir.folder + QStringLiteral("share/charsets"));
    const QDir charsets(QStringLiteral("/usr/share/mysql/charsets"));
    for (const QString& name : charsets.entryList(QDir::Files))
        if (!QFile::copy(charsets.filePath(name), dir.folder + QStringLiteral("share/charsets/") + name))
            return QStringLiteral("cannot copy the character sets");

    QProcess makeData;
    makeData.setProcessChannelMode(QProcess::MergedChannels);
    makeData.start(TestServer::sourceDir() + QStringLiteral("/db/make-data.sh"), {dir.folder});
    if (!makeData.waitForFinished(180000) || makeData.exitStatus() != QProcess::NormalExit ||
        makeData.exitCode() != 0)
        return QString::fromLocal8Bit(makeData.readAll());
    if (!QFile::exists(dir.folder + QStringLiteral("data/adverse_l/vzaumod.frm")))
        return QStringLiteral("no data folder");
    return QString();
}

// Server processes (mariadbd) started on the option file, by process id.
QList<qint64> serversOf(const QString& optionFile)
{
    QList<qint64> found;
    const QByteArray option = "--defaults-file=" + QFile::encodeName(optionFile);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !ServerLeftovers::running(pid))
            continue;
        const QList<QByteArray> args = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (!args.isEmpty() && args.first().endsWith("mariadbd") && args.contains(option))
            found.append(pid);
    }
    return found;
}

// Runs the launcher of the folder to its end, as the start command would
// start it. Returns its exit code, -1 when it did not end within ms.
int runLauncher(const ProgramFolder& dir, int ms)
{
    QProcess launcher;
    launcher.setWorkingDirectory(dir.folder);
    launcher.start(dir.folder + QStringLiteral("mysqld-max"),
                   app::DetachedLauncher::arguments(app::startCommand(dir.folder).parameters));
    if (!launcher.waitForFinished(ms)) {
        launcher.kill();
        launcher.waitForFinished(5000);
        return -1;
    }
    return launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : -1;
}

// Asks the server on the port to shut down through the folder's
// administration launcher and waits until it has gone.
bool stopThroughLauncher(const ProgramFolder& dir, int port)
{
    QProcess admin;
    admin.start(dir.folder + QStringLiteral("mysqladmin"),
                app::DetachedLauncher::arguments(app::stopCommand(dir.folder, port).parameters));
    admin.waitForFinished(30000);
    return TestServer::waitPortClosed(port, 60000);
}

} // namespace

class TestLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void waitAcrossWrap_data();
    void waitAcrossWrap();
    void systemWaitSleeps();

    void startStepInOrder();
    void optionFileErrorLaunchesNothing_data();
    void optionFileErrorLaunchesNothing();
    void connectionCheck_data();
    void connectionCheck();
    void failingQueryIsNotRetried();
    void stopStep_data();
    void stopStep();

    void realServerInProgramFolder_data();
    void realServerInProgramFolder();
    void oneServerPerFolder_data();
    void oneServerPerFolder();
    void stopLauncherNeedsNoOptionFile_data();
    void stopLauncherNeedsNoOptionFile();

private:
    std::unique_ptr<TestServer> server;
};

void TestLifecycle::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
}

void TestLifecycle::cleanupTestCase()
{
    server.reset();
}

void TestLifecycle::waitAcrossWrap_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("step");
    QTest::newRow("no wrap") << quint32(0) << quint32(1);
    QTest::newRow("wraps mid-wait") << quint32(0xFFFFFFFFu - 1000) << quint32(1);
    QTest::newRow("wraps mid-wait, coarse ticks") << quint32(0xFFFFFFFFu - 1000) << quint32(16);
    QTest::newRow("starts at the last value") << quint32(0xFFFFFFFFu) << quint32(7);
    QTest::newRow("ends exactly at the wrap") << quint32(0xFFFFFFFFu - 2499) << quint32(10);
    QTest::newRow("shortly before the wrap") << quint32(0xFFFFF000u) << quint32(3);
    QTest::newRow("one long jump") << quint32(0xFFFFFF00u) << quint32(4000);
}

void TestLifecycle::waitAcrossWrap()
{
    QFETCH(quint32, start);
    QFETCH(quint32, step);
    FakeClock fake;
    fake.now = start;
    fake.step = step;
    try {
        app::waitMs(ServerLifecycle::startWaitMs, fake.clock());
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    const quint32 waited = fake.now - start;
    QVERIFY2(waited >= ServerLifecycle::startWaitMs, qPrintable(QString::number(waited)));
    QVERIFY2(waited < ServerLifecycle::startWaitMs + step, qPrintable(QString::number(waited)));
}

void TestLifecycle::systemWaitSleeps()
{
    app::Clock clock = app::Clock::system();
    int looks = 0;
    const std::function<quint32()> counter = clock.counter;
    clock.counter = [&] {
        ++looks;
        return counter();
    };
    bool atOnce = false;
    bool later = false;
    QTimer::singleShot(0, this, [&] { atOnce = true; });
    QTimer::singleShot(50, this, [&] { later = true; });

    const quint32 start = app::tickCount();
    app::waitMs(500, clock);
    const quint32 waited = app::tickCount() - start;

    QVERIFY2(waited >= 500, qPrintable(QString::number(waited)));
    // Events are dispatched throughout the wait.
    QVERIFY(atOnce);
    QVERIFY(later);
    // Between its looks at the counter the thread sleeps: a wait that spins
    // looks hundreds of thousands of times in half a second.
    QVERIFY2(looks < 500, qPrintable(QString::number(looks)));
}

void TestLifecycle::startStepInOrder()
{
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    FakeClock fake;
    fake.now = 0xFFFFFFFFu - 1000;
    fake.step = 7;
    RecordingLauncher launcher(fake);
    store::Connection connection(server->settings());
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, ServerLifecycle::Options(),
                              fake.clock());

    QCOMPARE(lifecycle.startStep(), ServerLifecycle::StartResult::Ready);
    QVERIFY(lifecycle.checkError().isEmpty());

    // The start command, issued once, after the option file was rewritten.
    QCOMPARE(launcher.launches.size(), 1);
    const RecordingLauncher::Launch& start = launcher.launches.first();
    QCOMPARE(start.program, dir.folder + QStringLiteral("mysqld-max"));
    QCOMPARE(start.parameters,
             QStringLiteral("--defaults-file=\"") + dir.folder + QStringLiteral("my.cnf\""));
    QCOMPARE(start.workingFolder, dir.folder);
    QCOMPARE(lineOf(start.optionFile, 72), "basedir=\"" + QFile::encodeName(dir.folder) + '"');
    QCOMPARE(lineOf(start.optionFile, 216),
             "character_sets-dir=\"" + QFile::encodeName(dir.folder) + "share/charsets\"");

    // The check ran 2500 ms after the start command, across the counter's wrap.
    const quint32 waited = fake.now - start.at;
    QVERIFY2(waited >= 2500 && waited < 2500 + fake.step, qPrintable(QString::number(waited)));

    // The connection and the check query stay open.
    QVERIFY(connection.isOpen());
    QVERIFY(query.isOpen());
    QCOMPARE(query.sql(), QStringLiteral("select * from `vzaumod`"));
}

void TestLifecycle::optionFileErrorLaunchesNothing_data()
{
    QTest::addColumn<int>("lines"); // -1: no option file
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << -1 << "Cannot open file %1";
    QTest::newRow("214 lines") << 214 << "Unable to insert a line";
}

void TestLifecycle::optionFileErrorLaunchesNothing()
{
    QFETCH(int, lines);
    QFETCH(QString, error);
    ProgramFolder dir;
    QByteArray original;
    if (lines >= 0) {
        for (int i = 0; i < lines; ++i)
            original += "# " + QByteArray::number(i + 1) + '\n';
        QVERIFY(writeAll(dir.optionFile(), original));
    }
    FakeClock fake;
    RecordingLauncher launcher(fake);
    store::Connection connection(server->settings());
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, ServerLifecycle::Options(),
                              fake.clock());

    QString thrown;
    try {
        lifecycle.startStep();
    } catch (const app::OptionFileError& e) {
        thrown = e.message();
    }
    QCOMPARE(thrown, error.contains(QLatin1String("%1")) ? error.arg(dir.optionFile()) : error);
    QVERIFY(launcher.launches.isEmpty());
    QCOMPARE(fake.dispatches, 0);
    QVERIFY(!connection.isOpen());
    if (lines >= 0)
        QCOMPARE(readAll(dir.optionFile()), original);
}

void TestLifecycle::connectionCheck_data()
{
    QTest::addColumn<bool>("retry");
    QTest::addColumn<int>("answersAfter"); // ms after the start command; -1: never
    QTest::addColumn<bool>("ready");
    QTest::addColumn<int>("minWaited");
    QTest::addColumn<int>("maxWaited");
    // Counter steps of 7 ms; retries every 100 ms for up to 10 s after the fixed wait.
    QTest::newRow("answers in time") << true << 2000 << true << 2500 << 2506;
    QTest::newRow("answers late, retried") << true << 5500 << true << 5500 << 5650;
    QTest::newRow("answers late, no retry") << false << 5500 << false << 2500 << 2506;
    QTest::newRow("never answers") << true << -1 << false << 12500 << 12650;
    QTest::newRow("never answers, no retry") << false << -1 << false << 2500 << 2506;
}

void TestLifecycle::connectionCheck()
{
    QFETCH(bool, retry);
    QFETCH(int, answersAfter);
    QFETCH(bool, ready);
    QFETCH(int, minWaited);
    QFETCH(int, maxWaited);

    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    FakeClock fake;
    fake.now = 0xFFFFFFFFu - 3000;
    fake.step = 7;
    RecordingLauncher launcher(fake);

    // Until the server "comes up" the connection points at a port nobody listens on.
    store::ConnectionSettings nobody = server->settings();
    nobody.port = TestServer::freePort();
    store::Connection connection(nobody);
    store::Query query(connection);
    fake.onDispatch = [&] {
        if (answersAfter >= 0 && !launcher.launches.isEmpty() &&
            fake.now - launcher.launches.first().at >= quint32(answersAfter) &&
            connection.settings().port == nobody.port)
            connection.setSettings(server->settings());
    };

    ServerLifecycle::Options options;
    options.retry = retry;
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, options, fake.clock());
    QCOMPARE(lifecycle.startStep() == ServerLifecycle::StartResult::Ready, ready);

    const quint32 waited = fake.now - launcher.launches.first().at;
    QVERIFY2(waited >= quint32(minWaited) && waited <= quint32(maxWaited),
             qPrintable(QString::number(waited)));
    QCOMPARE(query.isOpen(), ready);
    if (ready) {
        QVERIFY(lifecycle.checkError().isEmpty());
    } else {
        QVERIFY2(lifecycle.checkError().contains(QLatin1String("Can't connect")),
                 qPrintable(lifecycle.checkError()));
    }
}

void TestLifecycle::failingQueryIsNotRetried()
{
    // Connected, but the database has no interaction table: the server is up,
    // so waiting longer cannot help.
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    FakeClock fake;
    fake.step = 7;
    RecordingLauncher launcher(fake);
    store::ConnectionSettings settings = server->settings();
    settings.database = QStringLiteral("mysql");
    store::Connection connection(settings);
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, ServerLifecycle::Options(),
                              fake.clock());

    QCOMPARE(lifecycle.startStep(), ServerLifecycle::StartResult::CheckFailed);
    QVERIFY2(lifecycle.checkError().contains(QLatin1String("vzaumod")), qPrintable(lifecycle.checkError()));
    QVERIFY(fake.now - launcher.launches.first().at < 2500 + fake.step);
    QVERIFY(!query.isOpen());
}

void TestLifecycle::stopStep_data()
{
    QTest::addColumn<int>("port"); // 0: the default
    QTest::addColumn<QString>("parameters");
    QTest::newRow("default port") << 0 << "-u root --port=3317 shutdown";
    QTest::newRow("port handed in") << 40123 << "-u root --port=40123 shutdown";
}

void TestLifecycle::stopStep()
{
    QFETCH(int, port);
    QFETCH(QString, parameters);
    ProgramFolder dir;
    FakeClock fake;
    RecordingLauncher launcher(fake);
    store::Connection connection(server->settings());
    store::Query query(connection);
    ServerLifecycle::Options options;
    if (port)
        options.stopPort = port;
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, options, fake.clock());

    lifecycle.stopStep();
    QCOMPARE(launcher.launches.size(), 1);
    QCOMPARE(launcher.launches.first().program, dir.folder + QStringLiteral("mysqladmin"));
    QCOMPARE(launcher.launches.first().parameters, parameters);
    QCOMPARE(launcher.launches.first().workingFolder, dir.folder);
    QCOMPARE(fake.dispatches, 0);
}

void TestLifecycle::realServerInProgramFolder_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("blanks and cyrillic") << QStringLiteral("Мои программы/Selvarin 1");
    // The option-file reader takes backslashes as escapes and quotes as ends.
    QTest::newRow("quote, backslashes and hash") << QStringLiteral("a\"b\\x\\n #c");
}

void TestLifecycle::realServerInProgramFolder()
{
    QFETCH(QString, subfolder);
    // The program folder as shipped, but on a port of its own.
    ProgramFolder dir(subfolder);
    QVERIFY(dir.base.isValid());
    const int port = TestServer::freePort();
    QVERIFY(port > 0);
    const QString made = makeProgramFolder(dir, port);
    QVERIFY2(made.isEmpty(), qPrintable(made));

    ServerLeftovers leftovers{dir.folder + QStringLiteral("data/mysqld.pid")};
    store::ConnectionSettings settings = store::localSettings();
    settings.port = port;
    store::Connection connection(settings);
    store::Query query(connection);
    app::DetachedLauncher launcher;
    ServerLifecycle::Options options;
    options.stopPort = port;
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, options);

    bool dispatched = false;
    QTimer::singleShot(0, this, [&] { dispatched = true; });
    const ServerLifecycle::StartResult result = lifecycle.startStep();
    const QByteArray serverLog = readAll(dir.folder + QStringLiteral("data/mysqld.err")).right(3000);
    QVERIFY2(result == ServerLifecycle::StartResult::Ready,
             qPrintable(lifecycle.checkError() + QStringLiteral("\n") + QString::fromUtf8(serverLog)));
    QVERIFY(dispatched); // events are dispatched during the wait
    QVERIFY(query.recordCount() > 0);

    // The option file names the program folder, and the server took its folders from it.
    const QByteArray cnf = readAll(dir.optionFile());
    QCOMPARE(lineOf(cnf, 72), app::baseDirLine(dir.folder));
    QCOMPARE(lineOf(cnf, 75), app::dataDirLine(dir.folder));
    QCOMPARE(lineOf(cnf, 216), app::charsetsDirLine(dir.folder));
    store::Query paths(connection);
    paths.addLine(QStringLiteral("select @@basedir, @@datadir, @@character_sets_dir"));
    paths.open();
    QCOMPARE(QDir::cleanPath(paths.field(0)), QDir::cleanPath(dir.folder));
    QCOMPARE(QDir::cleanPath(paths.field(1)), dir.folder + QStringLiteral("data"));
    QCOMPARE(QDir::cleanPath(paths.field(2)), dir.folder + QStringLiteral("share/charsets"));
    paths.close();

    // root, admitted without password, cannot have the server read or write
    // files outside the data folder's own file folder.
    const QString outside = dir.base.path() + QStringLiteral("/written-by-the-server.txt");
    const auto refused = [&](const QString& sql) {
        store::Query q(connection);
        q.addLine(sql);
        try {
            q.execSql();
        } catch (const store::DbError& e) {
            return e.message();
        }
        return QString();
    };
    QVERIFY(!refused(QStringLiteral("select 'x' into outfile '%1'").arg(outside)).isEmpty());
    QVERIFY(!QFile::exists(outside));
    const QString dumped = QStringLiteral("/tmp/selvarin-%1.txt").arg(port);
    QVERIFY(!refused(QStringLiteral("select 'x' into dumpfile '%1'").arg(dumped)).isEmpty());
    QVERIFY(!QFile::exists(dumped));
    // Nor through the server's logs, nor by giving itself more rights.
    QVERIFY(refused(QStringLiteral("set global general_log_file = '%1'").arg(outside)).contains("SUPER"));
    QVERIFY(!refused(QStringLiteral("grant all on *.* to 'root'@'127.0.0.1'")).isEmpty());
    QVERIFY(!refused(QStringLiteral("install soname 'ha_blackhole'")).isEmpty());
    // Tables stay in the data folder.
    QCOMPARE(
        refused(QStringLiteral("create table `outside` (a int) data directory='%1'").arg(dir.base.path())),
        QString());
    QVERIFY(!QFileInfo::exists(dir.base.path() + QStringLiteral("/adverse_l")));
    QCOMPARE(refused(QStringLiteral("drop table `outside`")), QString());
    paths.clearSql();
    paths.addLine(QStringLiteral("select load_file('/etc/passwd') is null, @@local_infile"));
    paths.open();
    QCOMPARE(paths.field(0), QStringLiteral("1"));
    QCOMPARE(paths.field(1), QStringLiteral("0"));
    paths.close();

    // The stop command ends the server; the connections are still open then.
    lifecycle.stopStep();
    QDeadlineTimer deadline(60000);
    while (acceptsConnections(port) && !deadline.hasExpired())
        QThread::msleep(100);
    QVERIFY2(!acceptsConnections(port), "the server still accepts connections");
}

void TestLifecycle::oneServerPerFolder_data()
{
    QTest::addColumn<QString>("before"); // what runs when the launcher is started
    QTest::addColumn<bool>("starts");
    QTest::newRow("the folder's server") << QStringLiteral("server") << false;
    QTest::newRow("the pid file names a live server") << QStringLiteral("pid of a server") << false;
    QTest::newRow("the port is taken") << QStringLiteral("listener") << false;
    // After a crash the pid file may name a process that is no server.
    QTest::newRow("stale pid file (control)") << QStringLiteral("pid of another process") << true;
    QTest::newRow("nothing (control)") << QString() << true;
}

// The server launcher ends at once, starting nothing, when the folder's
// server already runs or its port is taken.
void TestLifecycle::oneServerPerFolder()
{
    QFETCH(QString, before);
    QFETCH(bool, starts);
    ProgramFolder dir;
    const int port = TestServer::freePort();
    const QString made = makeProgramFolder(dir, port);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    app::rewriteOptionFile(dir.folder, dir.folder);
    const QString pidFile = dir.folder + QStringLiteral("data/mysqld.pid");
    ServerLeftovers leftovers{pidFile};

    QTcpServer listener;
    QProcess standIn;
    if (before == QLatin1String("server")) {
        app::DetachedLauncher().launch(dir.folder + QStringLiteral("mysqld-max"),
                                       app::startCommand(dir.folder).parameters, dir.folder);
        QDeadlineTimer deadline(60000);
        while (!TestServer::portAnswers(port) && !deadline.hasExpired())
            QThread::msleep(100);
        QVERIFY(TestServer::portAnswers(port));
    } else if (before == QLatin1String("pid of a server")) {
        // A process that goes by the server's name and works in the data
        // folder, as the server does; it answers on no port.
        const QString name = dir.base.path() + QStringLiteral("/mariadbd");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), name));
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ExeOwner));
        standIn.setWorkingDirectory(dir.folder + QStringLiteral("data"));
        standIn.start(name, {QStringLiteral("60")});
        QVERIFY(standIn.waitForStarted());
        QVERIFY(writeAll(pidFile, QByteArray::number(standIn.processId()) + '\n'));
    } else if (before == QLatin1String("listener")) {
        QVERIFY(listener.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    } else if (before == QLatin1String("pid of another process")) {
        QVERIFY(writeAll(pidFile, QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    }
    const QList<qint64> running = serversOf(dir.optionFile());

    if (starts) {
        app::DetachedLauncher().launch(dir.folder + QStringLiteral("mysqld-max"),
                                       app::startCommand(dir.folder).parameters, dir.folder);
        QDeadlineTimer deadline(60000);
        while (!TestServer::portAnswers(port) && !deadline.hasExpired())
            QThread::msleep(100);
        QVERIFY2(TestServer::portAnswers(port),
                 readAll(dir.folder + QStringLiteral("data/mysqld.err")).right(2000).constData());
        QCOMPARE(serversOf(dir.optionFile()).size(), 1);
    } else {
        // A second server would wait on the first one's locks for half a minute.
        QCOMPARE(runLauncher(dir, 10000), 1);
        QThread::msleep(500);
        QCOMPARE(serversOf(dir.optionFile()), running);
    }

    if (standIn.state() != QProcess::NotRunning) {
        standIn.kill();
        standIn.waitForFinished();
    }
    listener.close();
    if (!serversOf(dir.optionFile()).isEmpty())
        QVERIFY(stopThroughLauncher(dir, port));
}

// The administration launcher reaches the server on 127.0.0.1 over TCP as
// root whatever state the option files are in.
void TestLifecycle::stopLauncherNeedsNoOptionFile_data()
{
    QTest::addColumn<QString>("optionFile");        // "<missing>", "<folder>" or the content
    QTest::addColumn<QByteArray>("userOptionFile"); // ~/.my.cnf
    const QByteArray elsewhere = "[client]\nhost=192.0.2.1\nport=1\nuser=nobody\npassword=x\n"
                                 "socket=/nonexistent.sock\nprotocol=socket\n"
                                 "[mysqladmin]\nhost=192.0.2.1\nport=1\nuser=nobody\n";
    QTest::newRow("shipped option file (control)") << QStringLiteral("<shipped>") << QByteArray();
    QTest::newRow("option file missing") << QStringLiteral("<missing>") << QByteArray();
    QTest::newRow("option file is a folder") << QStringLiteral("<folder>") << QByteArray();
    QTest::newRow("option file names another server") << QString::fromLatin1(elsewhere) << QByteArray();
    QTest::newRow("user's option file names another server") << QStringLiteral("<missing>") << elsewhere;
}

void TestLifecycle::stopLauncherNeedsNoOptionFile()
{
    QFETCH(QString, optionFile);
    QFETCH(QByteArray, userOptionFile);
    TestServer target;
    REQUIRE_SERVER(target);
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("mysqladmin")));
    if (optionFile == QLatin1String("<shipped>"))
        QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    else if (optionFile == QLatin1String("<folder>"))
        QVERIFY(QDir().mkpath(dir.optionFile()));
    else if (optionFile != QLatin1String("<missing>"))
        QVERIFY(writeAll(dir.optionFile(), optionFile.toLatin1()));
    const QString home = dir.base.path() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));
    if (!userOptionFile.isEmpty())
        QVERIFY(writeAll(home + QStringLiteral("/.my.cnf"), userOptionFile));

    QProcess admin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("MYSQL_HOST"));
    environment.remove(QStringLiteral("MYSQL_TCP_PORT"));
    admin.setProcessEnvironment(environment);
    admin.setWorkingDirectory(dir.folder);
    admin.start(dir.folder + QStringLiteral("mysqladmin"),
                app::DetachedLauncher::arguments(app::stopCommand(dir.folder, target.port()).parameters));
    QVERIFY(admin.waitForFinished(30000));
    QVERIFY2(TestServer::waitPortClosed(target.port(), 60000), "the server still accepts connections");
}

QTEST_GUILESS_MAIN(TestLifecycle)
#include "tst_app_lifecycle.moc"
