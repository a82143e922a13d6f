// The start and stop steps of the program folder's database server: the wait,
// the order of the steps, the connection check, and one real run of the
// server out of a program folder.
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "app/lifecycle/Wait.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    QTemporaryDir base{QStringLiteral("/tmp/selvarin-lc-XXXXXX")};
    QString folder;
    QString programFile;

    ProgramFolder()
    {
        folder = base.path() + QStringLiteral("/Мои программы/Selvarin 1/");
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

} // namespace

class TestLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void waitAcrossWrap_data();
    void waitAcrossWrap();

    void startStepInOrder();
    void optionFileErrorLaunchesNothing_data();
    void optionFileErrorLaunchesNothing();
    void connectionCheck_data();
    void connectionCheck();
    void failingQueryIsNotRetried();
    void stopStep_data();
    void stopStep();

    void realServerInProgramFolder();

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

void TestLifecycle::realServerInProgramFolder()
{
    // The program folder as shipped, but on a port of its own.
    ProgramFolder dir;
    QVERIFY(dir.base.isValid());
    const int port = TestServer::freePort();
    QVERIFY(port > 0);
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
        QCOMPARE(replaced, 3); // [client], [mysqladmin], [mysqld]
        QVERIFY(writeAll(dir.optionFile(), lines.join('\n')));
    }
    QVERIFY(dir.copyDist(QStringLiteral("mysqld-max")));
    QVERIFY(dir.copyDist(QStringLiteral("mysqladmin")));
    QVERIFY(QFileInfo(dir.folder + QStringLiteral("mysqld-max")).isExecutable());
    QVERIFY(QDir().mkpath(dir.folder + QStringLiteral("share/charsets")));
    const QDir charsets(QStringLiteral("/usr/share/mysql/charsets"));
    for (const QString& name : charsets.entryList(QDir::Files))
        QVERIFY(QFile::copy(charsets.filePath(name), dir.folder + QStringLiteral("share/charsets/") + name));

    QProcess makeData;
    makeData.setProcessChannelMode(QProcess::MergedChannels);
    makeData.start(TestServer::sourceDir() + QStringLiteral("/db/make-data.sh"), {dir.folder});
    QVERIFY(makeData.waitForFinished(180000));
    QVERIFY2(makeData.exitStatus() == QProcess::NormalExit && makeData.exitCode() == 0,
             makeData.readAll().constData());
    QVERIFY(QFile::exists(dir.folder + QStringLiteral("data/adverse_l/vzaumod.frm")));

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
    const QByteArray fwd = QFile::encodeName(dir.folder);
    QCOMPARE(lineOf(cnf, 72), "basedir=\"" + fwd + '"');
    QCOMPARE(lineOf(cnf, 75), "datadir=\"" + fwd + "data\"");
    QCOMPARE(lineOf(cnf, 216), "character_sets-dir=\"" + fwd + "share/charsets\"");
    store::Query paths(connection);
    paths.addLine(QStringLiteral("select @@basedir, @@datadir, @@character_sets_dir"));
    paths.open();
    QCOMPARE(QDir::cleanPath(paths.field(0)), QDir::cleanPath(dir.folder));
    QCOMPARE(QDir::cleanPath(paths.field(1)), dir.folder + QStringLiteral("data"));
    QCOMPARE(QDir::cleanPath(paths.field(2)), dir.folder + QStringLiteral("share/charsets"));
    paths.close();

    // The stop command ends the server; the connections are still open then.
    lifecycle.stopStep();
    QDeadlineTimer deadline(60000);
    while (acceptsConnections(port) && !deadline.hasExpired())
        QThread::msleep(100);
    QVERIFY2(!acceptsConnections(port), "the server still accepts connections");
}

QTEST_GUILESS_MAIN(TestLifecycle)
#include "tst_app_lifecycle.moc"
