// The start and stop steps of the program folder's database server: the wait,
// the order of the steps, the connection check, the causes of a failed start,
// servers of other program folders, and real runs of the server out of
// program folders.
#include "app/lifecycle/DataFolder.h"
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "app/lifecycle/StartFailure.h"
#include "app/lifecycle/UserFolder.h"
#include "app/lifecycle/Wait.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/OwnServer.h"
#include "store/Query.h"
#include "support/OtherUser.h"
#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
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

#include <sys/stat.h>
#include <unistd.h>

using app::ServerLifecycle;

namespace
{

// The texts the physician reads, as they must stand.
const QString fixedMessage = QStringLiteral(
    "Нет доступа к базе данных. Это может быть следствием различных причин (включая загрузку центрального "
    "процессора). При запуске программы закройте ВСЕ другие приложения! При повторной ошибке, обратитесь к "
    "разработчикам: support@selvarin.example.org");
// %folder: the data folder, %socket: the server's socket.
const QString noSpaceText =
    QStringLiteral("На диске не осталось свободного места: сервер базы данных не может записывать в папку "
                   "%folder. Освободите место на этом диске и запустите программу снова.");
const QString readOnlyText = QStringLiteral("Папка данных %folder лежит на диске, на который нельзя "
                                            "записывать. Перенесите папку программы туда, где запись "
                                            "разрешена.");
const QString missingText = QStringLiteral("Не найдена папка данных %folder. Восстановите её из резервной "
                                           "копии или распакуйте программу заново.");
const QString damagedText =
    QStringLiteral("Папка данных %folder повреждена: сервер базы данных не нашёл в ней своих таблиц. "
                   "Восстановите её из резервной копии или распакуйте программу заново.");
const QString inUseText = QStringLiteral("Папка данных %folder ещё занята сервером базы данных прошлого "
                                         "запуска. Подождите минуту и запустите программу снова.");
const QString socketTakenText =
    QStringLiteral("Сокет %socket, через который программа связывается со своим сервером базы данных, занят "
                   "другой программой. Завершите её и запустите программу снова.");
const QString notOwnServerText = QStringLiteral(
    "На сокете %socket отвечает сервер базы данных, который не принадлежит этой папке программы "
    "или вам; программа им не пользуется. Завершите его и запустите программу снова.");

QString filled(QString text, const QString& folder, const QString& socket = QString())
{
    return text.replace(QStringLiteral("%folder"), folder).replace(QStringLiteral("%socket"), socket);
}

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

    app::LaunchOutcome launch(const QString& program, const QString& parameters,
                              const QString& workingFolder) override
    {
        launches.append({program, parameters, workingFolder, m_clock.now,
                         readAll(workingFolder + QStringLiteral("my.cnf"))});
        return {};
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
    QString dataFolder() const { return folder + QStringLiteral("data"); }
    // The socket of the folder's server, in the user's runtime folder.
    QString socket() const { return app::serverSocket(dataFolder()); }
    // The test server stands in for the folder's own: the folder's data
    // folder is the server's.
    bool servedBy(const TestServer& server) const { return QFile::link(server.dataDir(), dataFolder()); }
};

// Whether a server accepts connections on the Unix socket.
bool socketAnswers(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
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
    static bool running(qint64 pid) { return TestServer::processRuns(pid); }
};

// Makes dir a complete program folder as shipped (option file, launchers,
// character sets, sample data folder). Returns what went wrong, empty on
// success.
QString makeProgramFolder(const ProgramFolder& dir)
{
    if (!dir.copyDist(QStringLiteral("my.cnf")))
        return QStringLiteral("cannot copy the option file");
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
                   app::SystemLauncher::arguments(app::startCommand(dir.folder, dir.socket()).parameters));
    if (!launcher.waitForFinished(ms)) {
        launcher.kill();
        launcher.waitForFinished(5000);
        return -1;
    }
    return launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : -1;
}

// Asks the folder's server to shut down through the folder's administration
// launcher and waits until it has let go of its data folder.
bool stopThroughLauncher(const ProgramFolder& dir)
{
    QProcess admin;
    admin.start(dir.folder + QStringLiteral("mysqladmin"),
                app::SystemLauncher::arguments(app::stopCommand(dir.folder, dir.socket()).parameters));
    admin.waitForFinished(30000);
    QDeadlineTimer deadline(60000);
    while (app::folderServerRuns(dir.dataFolder()) && !deadline.hasExpired())
        QThread::msleep(100);
    return !app::folderServerRuns(dir.dataFolder());
}

// Whether the folder's server has come up: it takes a login. (Its socket
// accepts connections a moment before.)
bool serverUp(const ProgramFolder& dir)
{
    store::Connection connection(store::localSettings(dir.socket(), dir.dataFolder()));
    try {
        connection.open();
        return true;
    } catch (const store::DbFailure&) {
        return false;
    }
}

// Starts the folder's server through its launcher, as the start command
// does, and waits until it has come up.
bool startThroughLauncher(const ProgramFolder& dir)
{
    if (!app::SystemLauncher()
             .launch(dir.folder + QStringLiteral("mysqld-max"),
                     app::startCommand(dir.folder, dir.socket()).parameters, dir.folder)
             .started)
        return false;
    QDeadlineTimer deadline(60000);
    while (!serverUp(dir) && !deadline.hasExpired())
        QThread::msleep(100);
    return serverUp(dir);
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
    void stopStep();

    void realServerInProgramFolder_data();
    void realServerInProgramFolder();
    void oneServerPerFolder_data();
    void oneServerPerFolder();
    void stopLauncherNeedsNoOptionFile_data();
    void stopLauncherNeedsNoOptionFile();
    void launcherStopsItsServer_data();
    void launcherStopsItsServer();
    void serverEndsWithTheProgram_data();
    void serverEndsWithTheProgram();

    void serverAtTheSocketNotTheFolders_data();
    void serverAtTheSocketNotTheFolders();
    void startCommandThatCannotRun_data();
    void startCommandThatCannotRun();
    void stopCommandThatCannotRunIsLogged();
    void causeFromServerLog_data();
    void causeFromServerLog();
    void logOfThisStartOnly();
    void causeFromDataFolder();
    void diskStart_data();
    void diskStart();
    void dataFolderKeptPrivate();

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
    QVERIFY(dir.servedBy(*server));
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
    // The server's socket lies in the user's runtime folder, named after
    // the data folder.
    const QString socket = lifecycle.socket();
    QCOMPARE(QFileInfo(socket).path(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QCOMPARE(socket, app::serverSocket(dir.dataFolder()));
    QCOMPARE(start.parameters, QStringLiteral("--defaults-file=\"") + dir.folder +
                                   QStringLiteral("my.cnf\" --socket=\"") + socket + QLatin1Char('"'));
    QCOMPARE(start.workingFolder, dir.folder);
    QCOMPARE(lineOf(start.optionFile, 72), "basedir=\"" + QFile::encodeName(dir.folder) + '"');
    QCOMPARE(lineOf(start.optionFile, 216),
             "character_sets-dir=\"" + QFile::encodeName(dir.folder) + "share/charsets\"");
    for (const int line : {14, 20, 34})
        QCOMPARE(lineOf(start.optionFile, line), "socket=\"" + QFile::encodeName(socket) + '"');

    // The check ran 2500 ms after the start command, across the counter's wrap.
    const quint32 waited = fake.now - start.at;
    QVERIFY2(waited >= 2500 && waited < 2500 + fake.step, qPrintable(QString::number(waited)));

    // The connection and the check query stay open; the check read the
    // statement's first row.
    QVERIFY(connection.isOpen());
    QVERIFY(query.isOpen());
    QCOMPARE(query.sql(), QStringLiteral("select * from `vzaumod` limit 1"));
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
    // No server answers yet.
    store::ConnectionSettings nobody = server->settings();
    nobody.port = TestServer::freePort();
    store::Connection connection(nobody);
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, ServerLifecycle::Options(),
                              fake.clock());

    QString thrown;
    try {
        lifecycle.startStep();
    } catch (const app::OptionFileFailure& e) {
        thrown = e.message();
    }
    // The fixed text, the reason below it.
    QCOMPARE(thrown.section(QStringLiteral("\n\n"), 0, 0),
             error.contains(QLatin1String("%1")) ? error.arg(dir.optionFile()) : error);
    QVERIFY(!thrown.section(QStringLiteral("\n\n"), 1).isEmpty());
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
    QVERIFY(dir.servedBy(*server));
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
        // Nothing in the folder or a log tells why: the fixed message alone.
        QCOMPARE(lifecycle.failureCause(), QString());
        QCOMPARE(lifecycle.failureMessage(), fixedMessage);
    }
}

void TestLifecycle::failingQueryIsNotRetried()
{
    // Connected, but the database has no interaction table: the server is up,
    // so waiting longer cannot help.
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    QVERIFY(dir.servedBy(*server));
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

// The stop command names the folder's socket, whatever the option file says.
void TestLifecycle::stopStep()
{
    ProgramFolder dir;
    FakeClock fake;
    RecordingLauncher launcher(fake);
    store::Connection connection(server->settings());
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, ServerLifecycle::Options(),
                              fake.clock());

    lifecycle.stopStep();
    QCOMPARE(launcher.launches.size(), 1);
    QCOMPARE(launcher.launches.first().program, dir.folder + QStringLiteral("mysqladmin"));
    QCOMPARE(launcher.launches.first().parameters,
             QStringLiteral("-u root --socket=\"%1\" shutdown").arg(dir.socket()));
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
    // The program folder as shipped.
    ProgramFolder dir(subfolder);
    QVERIFY(dir.base.isValid());
    const QString made = makeProgramFolder(dir);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    OtherUser other;

    ServerLeftovers leftovers{dir.folder + QStringLiteral("data/mysqld.pid")};
    store::Connection connection(store::localSettings());
    store::Query query(connection);
    app::SystemLauncher launcher;
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, ServerLifecycle::Options());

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
        } catch (const store::DbFailure& e) {
            return e.message();
        }
        return QString();
    };
    QVERIFY(!refused(QStringLiteral("select 'x' into outfile '%1'").arg(outside)).isEmpty());
    QVERIFY(!QFile::exists(outside));
    const QString dumped = QStringLiteral("/tmp/selvarin-%1.txt").arg(QCoreApplication::applicationPid());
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

    // The server listens on its socket in the user's runtime folder and on
    // no network port; the connection goes through that socket.
    const QString socket = lifecycle.socket();
    QCOMPARE(connection.settings().socket, socket);
    QVERIFY(store::privateFolder(QFileInfo(socket).path()));
    QVERIFY(socketAnswers(socket));
    // No socket in the data folder, whatever the option file once said.
    QVERIFY(QDir(dir.dataFolder()).entryList(QDir::System).isEmpty());
    const qint64 pid = readAll(dir.folder + QStringLiteral("data/mysqld.pid")).trimmed().toLongLong();
    QVERIFY(ServerLeftovers::running(pid));
    QCOMPARE(TestServer::listeningPorts(pid), QList<int>());

    // The user's own maintenance while the program runs: the client through
    // the program folder's option file reaches this server.
    QProcess maintenance;
    maintenance.start(QStringLiteral("mariadb"),
                      {QStringLiteral("--defaults-file=") + dir.optionFile(), QStringLiteral("adverse_l"),
                       QStringLiteral("-N"), QStringLiteral("-r"), QStringLiteral("-e"),
                       QStringLiteral("select @@datadir")});
    QVERIFY(maintenance.waitForFinished(30000));
    QVERIFY2(maintenance.exitCode() == 0, maintenance.readAllStandardError().constData());
    QCOMPARE(QDir::cleanPath(QString::fromUtf8(maintenance.readAllStandardOutput()).trimmed()),
             dir.dataFolder());

    // Another account of the computer can neither log in nor stop it.
    if (other.isValid()) {
        const OtherUser::Run login = other.run(QStringLiteral("mariadb"),
                                               {QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket,
                                                QStringLiteral("-uroot"), QStringLiteral("adverse_l"),
                                                QStringLiteral("-e"), QStringLiteral("select 1")});
        QVERIFY2(login.exitCode != 0 && login.err.contains(QLatin1String("(13)")), qPrintable(login.err));
        const OtherUser::Run stop = other.run(QStringLiteral("mariadb-admin"),
                                              {QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket,
                                               QStringLiteral("-uroot"), QStringLiteral("shutdown")});
        QVERIFY(stop.exitCode != 0);
        QVERIFY(socketAnswers(socket));
    }

    // The server runs until it is asked to stop.
    QVERIFY(app::folderServerRuns(dir.dataFolder()));
    QVERIFY(!lifecycle.waitServerGone(300));

    // The stop command ends the server; the connections are still open then.
    // The wait after it ends once the server has let go of its data folder.
    lifecycle.stopStep();
    QVERIFY2(lifecycle.waitServerGone(60000), "the server did not end");
    QVERIFY(!app::folderServerRuns(dir.dataFolder()));
    QVERIFY2(!socketAnswers(socket), "the server still accepts connections");
    if (!other.isValid())
        QSKIP(qPrintable(QStringLiteral("another account could not be tried: ") + other.skipReason()));
}

void TestLifecycle::oneServerPerFolder_data()
{
    QTest::addColumn<QString>("before"); // what runs when the launcher is started
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("cause"); // what the log then tells the program
    QTest::newRow("the folder's server keeps running") << QStringLiteral("server") << false << inUseText;
    QTest::newRow("the pid file names a live server that does not end")
        << QStringLiteral("pid of a server") << false << inUseText;
    QTest::newRow("the socket is taken") << QStringLiteral("listener") << false << socketTakenText;
    // The previous run ended a moment ago and its stop command is on its way.
    QTest::newRow("the folder's server on its way out")
        << QStringLiteral("stopping server") << true << QString();
    // After a crash the pid file may name a process that is no server.
    QTest::newRow("stale pid file (control)")
        << QStringLiteral("pid of another process") << true << QString();
    QTest::newRow("nothing (control)") << QString() << true << QString();
}

// The server launcher starts a server when the folder's server has ended or
// is on its way out, and ends at once, starting nothing and telling why in
// the server's log, when the folder's server keeps running or another
// program holds its socket.
void TestLifecycle::oneServerPerFolder()
{
    QFETCH(QString, before);
    QFETCH(bool, starts);
    QFETCH(QString, cause);
    ProgramFolder dir;
    const QString made = makeProgramFolder(dir);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString socket = dir.socket();
    app::rewriteOptionFile(dir.folder, dir.folder, socket);
    const QString pidFile = dir.folder + QStringLiteral("data/mysqld.pid");
    ServerLeftovers leftovers{pidFile};
    const auto startServer = [&] {
        return app::SystemLauncher()
            .launch(dir.folder + QStringLiteral("mysqld-max"),
                    app::startCommand(dir.folder, socket).parameters, dir.folder)
            .started;
    };

    QLocalServer listener;
    QProcess standIn;
    if (before == QLatin1String("server") || before == QLatin1String("stopping server")) {
        QVERIFY(startThroughLauncher(dir));
    } else if (before == QLatin1String("pid of a server")) {
        // A process that goes by the server's name and works in the data
        // folder, as the server does; it answers on no socket.
        const QString name = dir.base.path() + QStringLiteral("/mariadbd");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), name));
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ExeOwner));
        standIn.setWorkingDirectory(dir.folder + QStringLiteral("data"));
        standIn.start(name, {QStringLiteral("60")});
        QVERIFY(standIn.waitForStarted());
        QVERIFY(writeAll(pidFile, QByteArray::number(standIn.processId()) + '\n'));
    } else if (before == QLatin1String("listener")) {
        QVERIFY(listener.listen(socket));
    } else if (before == QLatin1String("pid of another process")) {
        QVERIFY(writeAll(pidFile, QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    }
    const QList<qint64> running = serversOf(dir.optionFile());
    const QString log = app::errorLogOf(dir.dataFolder());
    const qint64 logStart = app::errorLogSize(log);

    if (starts) {
        if (before == QLatin1String("stopping server")) {
            // The stop command and, right after it, the next start.
            QVERIFY(app::SystemLauncher()
                        .launch(dir.folder + QStringLiteral("mysqladmin"),
                                app::stopCommand(dir.folder, socket).parameters, dir.folder)
                        .started);
        }
        QVERIFY(startServer());
        // The new server, alone, once the old one has gone.
        QDeadlineTimer deadline(60000);
        while (!(socketAnswers(socket) && serversOf(dir.optionFile()).size() == 1 &&
                 !running.contains(serversOf(dir.optionFile()).value(0))) &&
               !deadline.hasExpired())
            QThread::msleep(100);
        QVERIFY2(socketAnswers(socket), readAll(log).right(2000).constData());
        const QList<qint64> now = serversOf(dir.optionFile());
        QCOMPARE(now.size(), 1);
        QVERIFY(!running.contains(now.first()));
        QVERIFY(!app::startAbandoned(app::errorLogSince(log, logStart)));
    } else {
        // A second server would wait on the first one's locks for half a
        // minute. A launcher that has ended without starting one has
        // started nothing.
        QCOMPARE(runLauncher(dir, 30000), 1);
        QCOMPARE(serversOf(dir.optionFile()), running);
        const QByteArray lines = app::errorLogSince(log, logStart);
        QVERIFY2(app::startAbandoned(lines), lines.constData());
        QVERIFY2(app::causeFromLog(lines, dir.dataFolder(), socket) ==
                     filled(cause, dir.dataFolder(), socket),
                 lines.constData());
    }

    if (standIn.state() != QProcess::NotRunning) {
        standIn.kill();
        standIn.waitForFinished();
    }
    listener.close();
    if (!serversOf(dir.optionFile()).isEmpty())
        QVERIFY(stopThroughLauncher(dir));
}

// The administration launcher reaches the server through the socket it is
// given as root whatever state the option files are in; given none, through
// the one the program folder's option file names, and through no other.
void TestLifecycle::stopLauncherNeedsNoOptionFile_data()
{
    QTest::addColumn<QString>("optionFile");        // "<missing>", "<folder>", "<rewritten>" or the content
    QTest::addColumn<QByteArray>("userOptionFile"); // ~/.my.cnf
    QTest::addColumn<bool>("socketGiven");
    QTest::addColumn<bool>("stops");
    const QByteArray elsewhere =
        "[client]\nhost=192.0.2.1\nport=1\nuser=nobody\npassword=x\n"
        "socket=/nonexistent.sock\nprotocol=tcp\n"
        "[mysqladmin]\nhost=192.0.2.1\nport=1\nuser=nobody\nsocket=/nonexistent.sock\n";
    QTest::newRow("shipped option file (control)")
        << QStringLiteral("<shipped>") << QByteArray() << true << true;
    QTest::newRow("option file missing") << QStringLiteral("<missing>") << QByteArray() << true << true;
    QTest::newRow("option file is a folder") << QStringLiteral("<folder>") << QByteArray() << true << true;
    QTest::newRow("option file names another server")
        << QString::fromLatin1(elsewhere) << QByteArray() << true << true;
    QTest::newRow("user's option file names another server")
        << QStringLiteral("<missing>") << elsewhere << true << true;
    QTest::newRow("no socket given: the option file's")
        << QStringLiteral("<rewritten>") << elsewhere << false << true;
    QTest::newRow("no socket given, none in the option file")
        << QStringLiteral("<missing>") << elsewhere << false << false;
}

void TestLifecycle::stopLauncherNeedsNoOptionFile()
{
    QFETCH(QString, optionFile);
    QFETCH(QByteArray, userOptionFile);
    QFETCH(bool, socketGiven);
    QFETCH(bool, stops);
    TestServer target;
    REQUIRE_SERVER(target);
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("mysqladmin")));
    if (optionFile == QLatin1String("<shipped>") || optionFile == QLatin1String("<rewritten>"))
        QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    else if (optionFile == QLatin1String("<folder>"))
        QVERIFY(QDir().mkpath(dir.optionFile()));
    else if (optionFile != QLatin1String("<missing>"))
        QVERIFY(writeAll(dir.optionFile(), optionFile.toLatin1()));
    if (optionFile == QLatin1String("<rewritten>"))
        app::rewriteOptionFile(dir.folder, dir.folder, target.socket());
    const QString home = dir.base.path() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));
    if (!userOptionFile.isEmpty())
        QVERIFY(writeAll(home + QStringLiteral("/.my.cnf"), userOptionFile));

    QProcess admin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("MYSQL_HOST"));
    environment.remove(QStringLiteral("MYSQL_TCP_PORT"));
    environment.remove(QStringLiteral("MYSQL_UNIX_PORT"));
    admin.setProcessEnvironment(environment);
    admin.setWorkingDirectory(dir.folder);
    const QString parameters = socketGiven ? app::stopCommand(dir.folder, target.socket()).parameters
                                           : QStringLiteral("-u root shutdown");
    admin.start(dir.folder + QStringLiteral("mysqladmin"), app::SystemLauncher::arguments(parameters));
    QVERIFY(admin.waitForFinished(30000));
    if (stops) {
        QVERIFY2(TestServer::waitPortClosed(target.port(), 60000), "the server still accepts connections");
    } else {
        QCOMPARE(admin.exitCode(), 1);
        QVERIFY(TestServer::portAnswers(target.port()));
    }
}

void TestLifecycle::launcherStopsItsServer_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("serverHangs");
    QTest::newRow("told to end") << int(SIGTERM) << false;
    QTest::newRow("hung up") << int(SIGHUP) << false;
    // A server told to end just as it starts may hang: it is ended outright.
    QTest::newRow("a server that does not end") << int(SIGTERM) << true;
}

// The server's launcher stays its parent. Told to end (as it is when the
// program that started it ends), it stops the server, cleanly, or outright
// when the server does not end within a few seconds.
void TestLifecycle::launcherStopsItsServer()
{
    QFETCH(int, signal);
    QFETCH(bool, serverHangs);
    ProgramFolder dir;
    const QString made = makeProgramFolder(dir);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    app::rewriteOptionFile(dir.folder, dir.folder, dir.socket());
    ServerLeftovers leftovers{dir.folder + QStringLiteral("data/mysqld.pid")};
    QVERIFY(startThroughLauncher(dir));
    const qint64 server = readAll(dir.folder + QStringLiteral("data/mysqld.pid")).trimmed().toLongLong();
    QVERIFY(ServerLeftovers::running(server));
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(server));
    const qint64 launcher = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    QCOMPARE(readAll(QStringLiteral("/proc/%1/comm").arg(launcher)).trimmed(), QByteArray("mysqld-max"));
    const QString log = app::errorLogOf(dir.dataFolder());
    const qint64 logStart = app::errorLogSize(log);

    if (serverHangs)
        QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(launcher), signal), 0);
    QDeadlineTimer deadline(30000);
    while (ServerLeftovers::running(server) && !deadline.hasExpired())
        QThread::msleep(50);
    QVERIFY2(!ServerLeftovers::running(server), "the server still runs");
    const QByteArray lines = app::errorLogSince(log, logStart);
    if (serverHangs) {
        QVERIFY2(timer.elapsed() >= 5000 && timer.elapsed() < 8000,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(lines.contains("did not end within 5 s of being told to; it was ended outright"),
                 lines.constData());
    } else {
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(lines.contains("Shutdown complete"), lines.constData());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!app::folderServerRuns(dir.dataFolder()), 10000);
}

void TestLifecycle::serverEndsWithTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << int(SIGKILL);
    QTest::newRow("crashed") << int(SIGSEGV);
    QTest::newRow("aborted") << int(SIGABRT);
    QTest::newRow("terminated") << int(SIGTERM);
}

// However the program that started the server ends, the server does not
// outlive it by more than a few seconds: here the command-line check, ended
// while it waits for its server.
void TestLifecycle::serverEndsWithTheProgram()
{
    QFETCH(int, signal);
    ProgramFolder dir;
    const QString made = makeProgramFolder(dir);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QVERIFY(QFile::copy(TestServer::distDir() + QStringLiteral("/selvarin-check"),
                        dir.folder + QStringLiteral("selvarin-check")));
    QVERIFY(QFile::setPermissions(dir.folder + QStringLiteral("selvarin-check"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ServerLeftovers leftovers{dir.folder + QStringLiteral("data/mysqld.pid")};
    QProcess check;
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    check.start(dir.folder + QStringLiteral("selvarin-check"), {QStringLiteral("Варфарин")});
    QVERIFY(check.waitForStarted());
    // Its server is up: the check waits out the rest of its 2.5 s.
    QDeadlineTimer up(20000);
    while (!socketAnswers(dir.socket()) && !up.hasExpired())
        QThread::msleep(20);
    QVERIFY(socketAnswers(dir.socket()));
    QVERIFY(check.state() == QProcess::Running);
    const qint64 server = readAll(dir.folder + QStringLiteral("data/mysqld.pid")).trimmed().toLongLong();
    QVERIFY(ServerLeftovers::running(server));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(check.processId()), signal), 0);
    QVERIFY(check.waitForFinished(10000));
    QDeadlineTimer deadline(30000);
    while (ServerLeftovers::running(server) && !deadline.hasExpired())
        QThread::msleep(50);
    QVERIFY2(!ServerLeftovers::running(server), "the server outlived the program");
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!socketAnswers(dir.socket()));
    QTRY_VERIFY_WITH_TIMEOUT(!app::folderServerRuns(dir.dataFolder()), 10000);
}

void TestLifecycle::serverAtTheSocketNotTheFolders_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("asOtherUser"); // root only: a second account takes part
    QTest::newRow("another folder's server") << QStringLiteral("server") << false;
    QTest::newRow("another folder's server after the start command")
        << QStringLiteral("late server") << false;
    QTest::newRow("a program that is no database server") << QStringLiteral("listener") << false;
    QTest::newRow("a socket of another user") << QStringLiteral("server") << true;
    QTest::newRow("another user's server") << QStringLiteral("other user's server") << true;
}

// Only this user's server of this program folder is used: anything else at
// the folder's socket is not sent a single statement, the start fails with
// the reason below the fixed message, and the stop step stops nothing.
void TestLifecycle::serverAtTheSocketNotTheFolders()
{
    QFETCH(QString, holder);
    QFETCH(bool, asOtherUser);
    OtherUser other;
    if (asOtherUser)
        REQUIRE_OTHER_USER(other);
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    QVERIFY(QDir().mkpath(dir.dataFolder()));
    const QString socket = dir.socket();
    FakeClock fake;
    fake.step = 7;
    RecordingLauncher launcher(fake);

    // The link at the folder's socket goes with the test, and the suite's
    // server keeps its socket.
    struct Restore {
        QString link;
        QString socket;
        ~Restore()
        {
            QFile::remove(link);
            ::lchown(QFile::encodeName(socket).constData(), ::geteuid(), ::getegid());
        }
    } restore{socket, server->socket()};
    // What the foreign server is sent is told by its counters.
    std::unique_ptr<ForeignServer> foreign;
    QLocalServer listener;
    QByteArray received;
    if (holder == QLatin1String("other user's server")) {
        foreign = std::make_unique<ForeignServer>(other);
        QVERIFY2(foreign->error.isEmpty(), qPrintable(foreign->error));
        QVERIFY(::link(QFile::encodeName(foreign->socket).constData(),
                       QFile::encodeName(socket).constData()) == 0);
        // The socket's file is this user's: only the process behind it tells.
        QVERIFY(::lchown(QFile::encodeName(socket).constData(), ::geteuid(), ::getegid()) == 0);
    } else if (holder == QLatin1String("server")) {
        QVERIFY(::link(QFile::encodeName(server->socket()).constData(),
                       QFile::encodeName(socket).constData()) == 0);
        if (asOtherUser)
            QVERIFY(::lchown(QFile::encodeName(socket).constData(), other.uid(), other.gid()) == 0);
    } else if (holder == QLatin1String("listener")) {
        QVERIFY(listener.listen(socket));
        connect(&listener, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket* peer = listener.nextPendingConnection())
                connect(peer, &QLocalSocket::readyRead, this, [&, peer] { received += peer->readAll(); });
        });
    }
    fake.onDispatch = [&] {
        if (holder == QLatin1String("late server") && !QFileInfo::exists(socket) &&
            !launcher.launches.isEmpty())
            QVERIFY(::link(QFile::encodeName(server->socket()).constData(),
                           QFile::encodeName(socket).constData()) == 0);
    };
    store::Connection watcher(server->settings());
    const auto counters = [&watcher] {
        store::Query q(watcher);
        q.openSql(
            {QStringLiteral("show global status where Variable_name in ('Com_select', 'Com_set_option')")});
        QStringList values;
        for (int i = 0; i < q.recordCount(); ++i, q.next())
            values << q.field(0) + QLatin1Char('=') + q.field(1);
        return values;
    };
    const QStringList before = counters();
    const int foreignBefore = foreign ? foreign->statements() : 0;

    store::Connection connection(store::localSettings());
    store::Query query(connection);
    ServerLifecycle::Options options;
    options.retry = false;
    ServerLifecycle lifecycle(dir.programFile, launcher, connection, query, options, fake.clock());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^not the program's own server: ")));
    QCOMPARE(lifecycle.startStep(), ServerLifecycle::StartResult::CheckFailed);
    QCOMPARE(lifecycle.failureCause(), filled(notOwnServerText, dir.dataFolder(), socket));
    QCOMPARE(lifecycle.failureMessage(),
             fixedMessage + QStringLiteral("\n\n") + filled(notOwnServerText, dir.dataFolder(), socket));
    QCOMPARE(launcher.launches.size(), 1);
    QVERIFY(!connection.isOpen());
    QVERIFY(!query.isOpen());

    // Not a statement reached it.
    if (holder == QLatin1String("server") || holder == QLatin1String("late server"))
        QCOMPARE(counters(), before);
    if (foreign)
        QCOMPARE(foreign->statements(), foreignBefore);
    QTest::qWait(100);
    QCOMPARE(received, QByteArray());

    // Nor is it stopped.
    QVERIFY(!lifecycle.stopsServer());
    lifecycle.stopStep();
    QVERIFY(lifecycle.waitServerGone(0));
    QCOMPARE(launcher.launches.size(), 1);
    QVERIFY(socketAnswers(holder == QLatin1String("listener") ? socket : server->socket()));
}

void TestLifecycle::startCommandThatCannotRun_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("cause"); // %1: the launcher's path
    QTest::newRow("missing") << QStringLiteral("missing")
                             << QStringLiteral("Не найден файл запуска сервера базы данных %1. Распакуйте "
                                               "программу заново.");
    QTest::newRow("not executable") << QStringLiteral("not executable")
                                    << QStringLiteral(
                                           "Файл запуска сервера базы данных %1 нельзя запустить: у "
                                           "него нет права на выполнение.");
}

// A start command that cannot be run is told at once, with its reason:
// no wait, no connection attempts.
void TestLifecycle::startCommandThatCannotRun()
{
    QFETCH(QString, launcher);
    QFETCH(QString, cause);
    ProgramFolder dir;
    QVERIFY(dir.copyDist(QStringLiteral("my.cnf")));
    QVERIFY(QDir().mkpath(dir.dataFolder()));
    const QString program = dir.folder + QStringLiteral("mysqld-max");
    if (launcher == QLatin1String("not executable")) {
        QVERIFY(dir.copyDist(QStringLiteral("mysqld-max")));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    }
    FakeClock fake;
    app::SystemLauncher detached;
    store::ConnectionSettings nobody = server->settings();
    nobody.port = TestServer::freePort();
    store::Connection connection(nobody);
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, detached, connection, query, ServerLifecycle::Options(),
                              fake.clock());

    QCOMPARE(lifecycle.startStep(), ServerLifecycle::StartResult::CheckFailed);
    QCOMPARE(fake.dispatches, 0);
    QCOMPARE(lifecycle.failureCause(), cause.arg(program));
    QCOMPARE(lifecycle.failureMessage(), fixedMessage + QStringLiteral("\n\n") + cause.arg(program));
    QVERIFY(!lifecycle.checkError().isEmpty());
    QVERIFY(!connection.isOpen());
    QVERIFY(lifecycle.stopsServer());
}

// Nobody sees the stop command's outcome: one that cannot be run is logged.
void TestLifecycle::stopCommandThatCannotRunIsLogged()
{
    ProgramFolder dir;
    FakeClock fake;
    app::SystemLauncher detached;
    store::Connection connection(server->settings());
    store::Query query(connection);
    ServerLifecycle lifecycle(dir.programFile, detached, connection, query, ServerLifecycle::Options(),
                              fake.clock());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^The stop command .*/mysqladmin could not be run: .+")));
    lifecycle.stopStep();
}

void TestLifecycle::causeFromServerLog_data()
{
    QTest::addColumn<QString>("log"); // one start's log, taken from a real server
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("abandoned");
    QTest::newRow("full disk, no room for the recovery log")
        << QStringLiteral("full-disk-no-room.err") << noSpaceText << true;
    QTest::newRow("full disk, no room for the temporary tablespace")
        << QStringLiteral("full-disk-temporary-tablespace.err") << noSpaceText << true;
    QTest::newRow("read-only disk") << QStringLiteral("read-only.err") << readOnlyText << true;
    QTest::newRow("address taken by another program")
        << QStringLiteral("port-taken.err") << socketTakenText << true;
    QTest::newRow("data folder used by another server")
        << QStringLiteral("folder-in-use.err") << inUseText << true;
    QTest::newRow("system tables missing")
        << QStringLiteral("no-privilege-tables.err") << damagedText << true;
    QTest::newRow("a good start and stop (control)")
        << QStringLiteral("normal-start.err") << QString() << false;
}

void TestLifecycle::causeFromServerLog()
{
    QFETCH(QString, log);
    QFETCH(QString, cause);
    QFETCH(bool, abandoned);
    const QByteArray lines =
        readAll(TestServer::sourceDir() + QStringLiteral("/tests/app/server-logs/") + log);
    QVERIFY(!lines.isEmpty());
    const QString data = QStringLiteral("/home/врач/Мои программы/selvarin/data");
    const QString socket = QStringLiteral("/run/user/1000/selvarin-0123456789abcdef.sock");
    QCOMPARE(app::causeFromLog(lines, data, socket), filled(cause, data, socket));
    QCOMPARE(app::startAbandoned(lines), abandoned);
}

// Only what this start wrote counts: an older run's failure further up the
// log does not.
void TestLifecycle::logOfThisStartOnly()
{
    const QString fixtures = TestServer::sourceDir() + QStringLiteral("/tests/app/server-logs/");
    QTemporaryDir dir;
    const QString log = dir.path() + QStringLiteral("/mysqld.err");
    QCOMPARE(app::errorLogSize(log), 0);
    QCOMPARE(app::errorLogSince(log, 0), QByteArray());

    QVERIFY(writeAll(log, readAll(fixtures + QStringLiteral("folder-in-use.err"))));
    const qint64 start = app::errorLogSize(log);
    QFile file(log);
    QVERIFY(file.open(QIODevice::Append));
    file.write(readAll(fixtures + QStringLiteral("normal-start.err")));
    file.close();
    const QByteArray thisStart = app::errorLogSince(log, start);
    QCOMPARE(thisStart, readAll(fixtures + QStringLiteral("normal-start.err")));
    QCOMPARE(app::causeFromLog(thisStart, dir.path(), QString()), QString());

    // A log begun anew, shorter than before, is this start's from its beginning.
    QVERIFY(writeAll(log, readAll(fixtures + QStringLiteral("full-disk-no-room.err"))));
    QVERIFY(app::errorLogSize(log) < start);
    QCOMPARE(app::causeFromLog(app::errorLogSince(log, start), dir.path(), QString()),
             filled(noSpaceText, dir.path()));
}

// A missing data folder is told whatever the log says (the server cannot
// write a log there).
void TestLifecycle::causeFromDataFolder()
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QByteArray portLog =
        readAll(TestServer::sourceDir() + QStringLiteral("/tests/app/server-logs/port-taken.err"));
    const QString socket = QStringLiteral("/run/user/1000/selvarin-0123456789abcdef.sock");
    QCOMPARE(app::startFailureCause(data, portLog, socket), filled(missingText, data));
    QVERIFY(QDir().mkpath(data));
    QCOMPARE(app::causeFromFolder(data), QString());
    QCOMPARE(app::startFailureCause(data, portLog, socket), filled(socketTakenText, data, socket));
    QCOMPARE(app::startFailureCause(data, QByteArray(), socket), QString());
}

void TestLifecycle::diskStart_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("said"); // %folder: the data folder, %program: the program folder
    const QString failed = fixedMessage + QStringLiteral("\n\n");
    // The server finds no room for its temporary tablespace and says so in its log.
    QTest::newRow("disk almost full") << QStringLiteral("almost full") << failed + noSpaceText;
    // The data folder's disk has not a byte left: the server cannot even
    // write its log.
    QTest::newRow("data disk full to the last byte") << QStringLiteral("data full") << failed + noSpaceText;
    QTest::newRow("data disk read-only") << QStringLiteral("data read-only") << failed + readOnlyText;
    // The option file cannot be written: the start ends there, and the
    // reason stands below the fixed text.
    QTest::newRow("disk full to the last byte")
        << QStringLiteral("full")
        << QStringLiteral(
               "Cannot create file %program/my.cnf\n\nНа диске не осталось свободного места: файл "
               "настроек сервера базы данных %program/my.cnf нельзя записать. Освободите место на этом "
               "диске и запустите программу снова.");
    QTest::newRow("disk read-only")
        << QStringLiteral("read-only")
        << QStringLiteral(
               "Cannot create file %program/my.cnf\n\nПапка программы %program лежит на диске, на "
               "который нельзя записывать. Перенесите папку программы туда, где запись разрешена.");
}

// The command-line check from a copy of the program folder on a small disk
// of its own (a tmpfs in a mount namespace of its own, with a network of its
// own): the failure names the cause and the folder.
void TestLifecycle::diskStart()
{
    QFETCH(QString, disk);
    QFETCH(QString, said);
    if (::geteuid() != 0 ||
        QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("true")}) != 0)
        QSKIP("needs root: mounts a small disk in a mount and network namespace of its own");
    const QString dist = TestServer::distDir();
    QVERIFY2(QFile::exists(dist + QStringLiteral("/selvarin-check")), "build the program folder first");

    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/selvarin-disk-XXXXXX"));
    // A fresh sample data folder, not what a run left in the build's own.
    const QString sample = base.path() + QStringLiteral("/sample");
    const QString madeSample = TestServer::makeSampleData(sample);
    QVERIFY2(madeSample.isEmpty(), qPrintable(madeSample));
    const QString mount = base.path() + QStringLiteral("/disk");
    const QString folder = mount + QStringLiteral("/Мои программы/Selvarin/");
    QVERIFY(QDir().mkpath(mount));
    const QString script = QStringLiteral(R"(
set -e
ip link set lo up
mount --make-rprivate /
disk=$1 folder=$2 dist=$3 sample=$5
mount -t tmpfs -o size=64m tmpfs "$disk"
mkdir -p "$folder/data"
cp -a "$dist/selvarin-check" "$dist/mysqld-max" "$dist/mysqladmin" "$dist/my.cnf" "$dist/share" "$folder/"
case $4 in
"almost full")
    cp -a "$sample/data/." "$folder/data/"
    free=$(df -k --output=avail "$disk" | tail -n 1)
    dd if=/dev/zero of="$disk/filler" bs=1k count=$((free - 64)) status=none
    ;;
"data full")
    mount -t tmpfs -o size=48m tmpfs "$folder/data"
    cp -a "$sample/data/." "$folder/data/"
    rm -f "$folder/data/mysqld.err"
    dd if=/dev/zero of="$folder/data/filler" bs=64k status=none 2>/dev/null || true
    dd if=/dev/zero of="$folder/data/filler-2" bs=1k status=none 2>/dev/null || true
    ;;
"data read-only")
    mount -t tmpfs -o size=48m tmpfs "$folder/data"
    cp -a "$sample/data/." "$folder/data/"
    mount -o remount,ro "$folder/data"
    ;;
full)
    cp -a "$dist/data/." "$folder/data/"
    dd if=/dev/zero of="$disk/filler" bs=64k status=none 2>/dev/null || true
    dd if=/dev/zero of="$disk/filler-2" bs=1k status=none 2>/dev/null || true
    dd if=/dev/zero of="$disk/filler-3" bs=1 status=none 2>/dev/null || true
    ;;
read-only)
    cp -a "$dist/data/." "$folder/data/"
    mount -o remount,ro "$disk"
    ;;
esac
set +e
cd /
"$folder/selvarin-check" Варфарин
)");
    QProcess check;
    check.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                 script, QStringLiteral("sh"), mount, folder, dist, disk, sample});
    QVERIFY(check.waitForFinished(120000));
    const QString errors = QString::fromUtf8(check.readAllStandardError());
    QCOMPARE(check.exitCode(), 1);
    const QString expected =
        filled(said, folder + QStringLiteral("data")).replace(QStringLiteral("%program"), folder.chopped(1)) +
        QLatin1Char('\n');
    QVERIFY2(errors.startsWith(expected), qPrintable(errors));
}

// The data folder is this user's alone: the server creates its files so, and
// a folder made by an older build, open to everyone, is closed at the start.
void TestLifecycle::dataFolderKeptPrivate()
{
    ProgramFolder dir;
    const QString made = makeProgramFolder(dir);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    app::rewriteOptionFile(dir.folder, dir.folder, dir.socket());
    ServerLeftovers leftovers{dir.folder + QStringLiteral("data/mysqld.pid")};
    // The data folder and everything in it, links not followed.
    const auto walk = [&](const std::function<void(const QString&, const struct stat&)>& visit) {
        QStringList paths{dir.dataFolder()};
        QDirIterator it(dir.dataFolder(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        for (const QString& path : paths) {
            struct stat status {
            };
            if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
                visit(path, status);
        }
    };
    // As an older build left it.
    walk([](const QString& path, const struct stat& status) {
        ::chmod(QFile::encodeName(path).constData(), S_ISDIR(status.st_mode) ? 0755 : 0644);
    });

    QVERIFY(startThroughLauncher(dir));
    {
        store::Connection connection(store::localSettings(dir.socket(), dir.dataFolder()));
        store::Query query(connection);
        query.execSql({QStringLiteral("create table `new_rows` (a int) engine=InnoDB")});
        query.execSql({QStringLiteral("create table `new_aria` (a int) engine=Aria")});
    }
    QVERIFY(QFile::exists(dir.folder + QStringLiteral("data/adverse_l/new_rows.ibd")));

    QStringList open;
    walk([&](const QString& path, const struct stat& status) {
        const mode_t mode = status.st_mode & 0777;
        if (S_ISDIR(status.st_mode) ? mode != 0700 : (S_ISREG(status.st_mode) && mode != 0600))
            open << QStringLiteral("%1 %2").arg(mode, 0, 8).arg(path);
    });
    QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
    QVERIFY(stopThroughLauncher(dir));
}

QTEST_GUILESS_MAIN(TestLifecycle)
#include "tst_app_lifecycle.moc"
