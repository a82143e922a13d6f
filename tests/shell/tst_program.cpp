// The real program as a user meets it: started from a program folder whose
// path has blanks and Cyrillic letters, on an X server of its own, with its
// private database server on its socket in the user's runtime folder.
#include "app/Windows.h"
#include "app/lifecycle/DataFolder.h"
#include "app/lifecycle/UserFolder.h"
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "store/NameIndex.h"
#include "support/OtherUser.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/core/Termination.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <csignal>

namespace
{

const QString mainCaption = QStringLiteral("Selvarin (ver 1.0.0.0 b)");

QString runTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    if (program == QLatin1String("xdotool")) {
        // Window names are UTF-8 whatever the locale; xdotool matches and
        // prints them in the locale's encoding, and under the POSIX locale
        // no Cyrillic pattern matches.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(environment);
    }
    p.start(program, args);
    // A tool that does not end in time is stopped and counts as failed (a
    // copy cut short must not pass for a whole one).
    const bool finished = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit;
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = finished ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool writeExecutable(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// A fresh sample data folder, made once for the suite: every program folder
// starts from a copy of it, whatever a run of the program left in the
// build's own data folder.
QString& sampleFolder()
{
    static QString folder;
    return folder;
}

// A copy of the program folder. The administration launcher also notes every
// stop command it is given in stop.log.
struct ProgramFolder {
    enum Server { RealServer, NoServer };

    explicit ProgramFolder(const QString& programName = QStringLiteral("selvarin"),
                           bool withOptionFile = true, Server server = RealServer,
                           const QString& subfolder = QStringLiteral("Мои программы/Selvarin 1"))
        : tmp(QDir::tempPath() + QStringLiteral("/selvarin-prog-XXXXXX")), name(programName)
    {
        path = tmp.path() + QLatin1Char('/') + subfolder + QLatin1Char('/');
        QDir().mkpath(path);
        const QString dist = TestServer::distDir() + QLatin1Char('/');
        ok = QFile::copy(dist + QStringLiteral("selvarin"), program()) &&
             QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
             QFile::copy(dist + QStringLiteral("selvarin-check"), path + QStringLiteral("selvarin-check")) &&
             QFile::setPermissions(path + QStringLiteral("selvarin-check"),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (withOptionFile)
            ok =
                ok && QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"), optionFile());
        if (server == RealServer)
            ok = ok &&
                 QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/mysqld-max"),
                             path + QStringLiteral("mysqld-max")) &&
                 QFile::setPermissions(path + QStringLiteral("mysqld-max"),
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            ok = ok && writeExecutable(path + QStringLiteral("mysqld-max"), "#!/bin/sh\nexit 0\n");
        ok =
            ok &&
            QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/mysqladmin"),
                        path + QStringLiteral("mysqladmin.real")) &&
            QFile::setPermissions(path + QStringLiteral("mysqladmin.real"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            writeExecutable(path + QStringLiteral("mysqladmin"), "#!/bin/sh\n"
                                                                 "here=$(dirname \"$(readlink -f \"$0\")\")\n"
                                                                 "echo \"$@\" >> \"$here/stop.log\"\n"
                                                                 "exec \"$here/mysqladmin.real\" \"$@\"\n");
        int rc = 1;
        QDir().mkpath(path + QStringLiteral("share"));
        runTool(QStringLiteral("cp"), {QStringLiteral("-a"), sampleFolder() + QStringLiteral("/data"), path},
                &rc);
        ok = ok && rc == 0;
        runTool(
            QStringLiteral("cp"),
            {QStringLiteral("-a"), dist + QStringLiteral("share/charsets"), path + QStringLiteral("share/")},
            &rc);
        ok = ok && rc == 0;
    }

    // The folder goes only once nothing started from it runs any more: the
    // server lets go of it a little after its port closes, a launcher may
    // still be on its way (and a case that failed half-way may leave the
    // server running); what they write meanwhile would keep parts of the
    // removed folder behind.
    ~ProgramFolder()
    {
        if (waitProcessesEnded(30000))
            return;
        for (const QString& pid : processes())
            ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
        waitProcessesEnded(10000);
    }

    // Process ids of whatever runs from this folder (server, launchers, the program).
    QStringList processes() const
    {
        return runTool(QStringLiteral("pgrep"), {QStringLiteral("-f"), tmp.path()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitProcessesEnded(int ms) const
    {
        QDeadlineTimer deadline(ms);
        while (!processes().isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    QString program() const { return path + name; }
    QString optionFile() const { return path + QStringLiteral("my.cnf"); }
    QString dataFolder() const { return path + QStringLiteral("data"); }
    // The socket of the folder's server, in this user's (the test's)
    // runtime folder.
    QString socket() const { return app::serverSocket(dataFolder()); }
    // The stop command's parameters as the launcher notes them.
    QString stopLine() const { return QStringLiteral("-u root --socket=%1 shutdown").arg(socket()); }
    QStringList stops() const
    {
        QFile f(path + QStringLiteral("stop.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The stop commands given by a program that has ended. The launchers it
    // started (detached, not awaited) note theirs as they run: once nothing
    // started from the folder runs any more, every one has been noted and no
    // further one can come.
    QStringList stopsAfterEnd() const
    {
        waitProcessesEnded(30000);
        return stops();
    }
    QByteArray optionFileBytes() const
    {
        QFile f(optionFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces a line of the option file (counted from 1) that reads was.
    bool replaceOptionLine(int number, const QByteArray& was, const QByteArray& line) const
    {
        QList<QByteArray> lines = optionFileBytes().split('\n');
        if (lines.value(number - 1) != was)
            return false;
        lines[number - 1] = line;
        QFile f(optionFile());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(lines.join('\n')) > 0;
    }
    // A fresh sample database in place of the copy: its news item is unread.
    bool freshSample() const
    {
        int rc = 1;
        runTool(TestServer::sourceDir() + QStringLiteral("/db/make-data.sh"),
                {QStringLiteral("--recreate"), path}, &rc);
        for (const QString& old : QDir(path).entryList({QStringLiteral("data.old-*")}, QDir::Dirs))
            QDir(path + old).removeRecursively();
        return rc == 0;
    }
    // The process id of the folder's server, 0 when none runs.
    qint64 serverPid() const
    {
        QFile f(dataFolder() + QStringLiteral("/mysqld.pid"));
        const qint64 pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)) ? pid : 0;
    }

    QTemporaryDir tmp;
    QString name;
    QString path;
    bool ok = false;
};

// The running program.
struct Program {
    // runtimeFolder: the user's runtime folder, where the single-instance
    // guard and the server's socket live; empty: the test's own. display:
    // the X server's; empty: the test's own. variables: more of the
    // environment, as NAME=value.
    explicit Program(const ProgramFolder& folder, const QString& runtimeFolder = QString(),
                     const QString& display = QString(), const QStringList& variables = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!runtimeFolder.isEmpty())
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        for (const QString& variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::rootPath());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(folder.program(), {});
    }
    ~Program()
    {
        // Its server ends with it.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool waitEnded(int ms) { return process.state() == QProcess::NotRunning || process.waitForFinished(ms); }
    qint64 pid() const { return process.processId(); }

    QProcess process;
};

// Visible windows of a process whose name matches the pattern.
QStringList windowsOf(qint64 pid, const QString& namePattern)
{
    const QString out =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), namePattern});
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString waitWindow(qint64 pid, const QString& namePattern, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const QStringList found = windowsOf(pid, namePattern);
        if (!found.isEmpty())
            return found.first();
        QTest::qWait(100);
    }
    return QString();
}

const QString mainPattern = QStringLiteral("^Selvarin \\(ver");
const QString historyPattern = QStringLiteral("^История изменений$");

void closeBox(const QString& window);

// The main window of a started program. The sample database holds an unread
// news item, so the change history may come up first: it is closed and the
// main window follows. newsCame tells whether it came, newsAlone whether it
// was then the program's only window on the screen.
QString mainWindow(qint64 pid, bool* newsCame = nullptr, bool* newsAlone = nullptr)
{
    const QString first = waitWindow(pid, QStringLiteral("^(Selvarin \\(ver|История изменений$)"), 30000);
    const bool news = !first.isEmpty() && windowsOf(pid, historyPattern).contains(first);
    if (newsCame)
        *newsCame = news;
    if (newsAlone)
        *newsAlone = news && windowsOf(pid, QStringLiteral(".*")) == QStringList{first};
    if (!news)
        return first;
    closeBox(first);
    return waitWindow(pid, mainPattern, 30000);
}

QString windowName(const QString& id)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
}

void clickAt(const QString& window, const QPoint& at)
{
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Without a window manager keys go to the window under the pointer.
void pressOn(const QString& window, const QString& key)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                        QStringLiteral("20"), QStringLiteral("20")});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

void closeBox(const QString& window)
{
    runTool(QStringLiteral(XDELETE), {window});
}

// Window ids from the bottom of the stacking order to the top.
QStringList stackingOrder()
{
    const QString tree =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    QStringList ids;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("0x")))
            ids << t.section(QLatin1Char(' '), 0, 0);
    }
    std::reverse(ids.begin(), ids.end()); // xwininfo lists the top first
    return ids;
}

int stackIndex(const QStringList& order, const QString& decimalId)
{
    const QString hex = QStringLiteral("0x") + QString::number(decimalId.toULongLong(), 16);
    return order.indexOf(hex);
}

// The command-line check run from a program folder: exit code, output, errors.
struct CheckRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

CheckRun runCheck(const ProgramFolder& folder, const QStringList& names)
{
    QProcess check;
    check.setWorkingDirectory(QDir::rootPath());
    check.start(folder.path + QStringLiteral("selvarin-check"), names);
    CheckRun run;
    if (!check.waitForFinished(120000)) {
        check.kill();
        check.waitForFinished(5000);
        run.errors = QStringLiteral("did not end");
        return run;
    }
    run.exitCode = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    run.lines = QString::fromUtf8(check.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(check.readAllStandardError());
    return run;
}

// Server processes working out of the program folder.
int serversOf(const ProgramFolder& folder)
{
    return runTool(QStringLiteral("pgrep"),
                   {QStringLiteral("-f"), QStringLiteral("mariadbd.*") + folder.tmp.path()})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .size();
}

// A start whose option file failed: two standard error boxes under the
// application title, each the only window and answered with Return (the
// option file's failure, then the failed opening of the main window's data),
// then the holder window alone, told by its size. Returns the holder window;
// empty, with what went wrong in *failure, when the program did not show
// them so.
QString throughErrorBoxesToHolder(qint64 pid, const QString& title, QString* failure)
{
    for (int i = 0; i < 2; ++i) {
        const QString box = waitWindow(pid, QLatin1Char('^') + title + QLatin1Char('$'), 40000);
        if (box.isEmpty() || windowsOf(pid, QStringLiteral(".*")) != QStringList{box}) {
            *failure = QStringLiteral("error box %1 missing or not alone").arg(i + 1);
            return QString();
        }
        pressOn(box, QStringLiteral("Return"));
        QDeadlineTimer gone(10000);
        while (windowsOf(pid, QStringLiteral(".*")).contains(box) && !gone.hasExpired())
            QTest::qWait(100);
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QStringList shown = windowsOf(pid, QStringLiteral(".*"));
        if (shown.size() == 1 &&
            runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), shown.first()})
                .contains(QStringLiteral("755x466")))
            return shown.first();
        QTest::qWait(100);
    }
    *failure = QStringLiteral("the holder window did not come up alone");
    return QString();
}

// Waits until the folder's server has ended (it has let go of its data folder).
bool serverGone(const ProgramFolder& folder, int ms)
{
    QDeadlineTimer deadline(ms);
    while (app::folderServerRuns(folder.dataFolder())) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

const QString fixedMessage = QStringLiteral(
    "Нет доступа к базе данных. Это может быть следствием различных причин (включая загрузку центрального "
    "процессора). При запуске программы закройте ВСЕ другие приложения! При повторной ошибке, обратитесь к "
    "разработчикам: support@selvarin.example.org");

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void newsFirstThenMainWindow();
    void endings_data();
    void endings();
    void secondCopyTouchesNothing();
    void failedCheckShowsOnlyTheMessage();
    void missingOptionFileWithoutServer();
    void checkToolPrintsResult();
    void checkToolReportsFailure();
    void backToBackChecks();
    void startRightAfterAnEnd();
    void otherAccountsCannotReachTheServer();
    void anotherUsersServerIsNeverUsed();
    void endRequestedBySystem_data();
    void endRequestedBySystem();
    void killedOrCrashed_data();
    void killedOrCrashed();
    void displayLost_data();
    void displayLost();
    void exitThroughAccessibilityWhileTheNewsWindowIsOpen_data();
    void exitThroughAccessibilityWhileTheNewsWindowIsOpen();
    void optionFileNotTheProgramsIsRefused();
    void serverHasNoNetworkWhateverTheOptionFile();
    void stopReachesTheServerWhateverTheOptionFile();
    void lineBreakInTheFolderPath();
    void lockPathThatIsNoFile_data();
    void lockPathThatIsNoFile();

private:
    QPoint menuExitPoint();

    QTemporaryDir instanceDir{QDir::tempPath() + QStringLiteral("/selvarin-instance-XXXXXX")};
    QTemporaryDir sampleDir{QDir::tempPath() + QStringLiteral("/selvarin-sample-XXXXXX")};
};

void TestProgram::initTestCase()
{
    QVERIFY2(QFile::exists(TestServer::distDir() + QStringLiteral("/selvarin")),
             "build the program folder first");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs on an X server (xvfb-run)");
    // The single-instance guard lies in the user's runtime folder: a copy of
    // the program run elsewhere on the machine at the same time (another
    // suite, this user) must not be taken for the running copy of these
    // tests.
    QVERIFY(instanceDir.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(instanceDir.path()));
    QVERIFY(sampleDir.isValid());
    const QString made = TestServer::makeSampleData(sampleDir.path());
    QVERIFY2(made.isEmpty(), qPrintable(made));
    sampleFolder() = sampleDir.path();
}

// Where the menu command "Выход" lies in the main window: the same window
// built here, with the same fonts and style, tells.
QPoint TestProgram::menuExitPoint()
{
    store::Connection none(store::localSettings());
    RecordingMessages boxes;
    app::MainWindowCommands nothing;
    ui::Termination termination;
    store::TableNames names;
    TForm2 form(none, names, boxes, nothing, termination);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qWarning("the main window built here was not exposed");
    const QRect r = form.MainMenu1->actionGeometry(form.N8);
    const QPoint at = form.MainMenu1->mapTo(&form, r.center());
    form.hide();
    return at;
}

// The sample's unread news item: the change history comes up first and alone;
// once it is closed the main window appears, and the next start goes straight
// to the main window.
void TestProgram::newsFirstThenMainWindow()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    {
        Program program(folder);
        bool newsCame = false, newsAlone = false;
        const QString main = mainWindow(program.pid(), &newsCame, &newsAlone);
        QVERIFY2(!main.isEmpty(), "the main window did not appear");
        QVERIFY2(newsCame, "the change history with the sample's unread news item did not come first");
        QVERIFY2(newsAlone, "the change history was not the only window at first");
        QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")), QStringList{main});
        closeBox(main);
        QVERIFY(program.waitEnded(15000));
        QVERIFY(serverGone(folder, 20000));
        // The server lets go of its data folder a little after its port:
        // a second one started before would wait for the folder's lock.
        folder.waitProcessesEnded(20000);
    }
    Program again(folder);
    bool newsAgain = true;
    const QString main = mainWindow(again.pid(), &newsAgain);
    QVERIFY(!main.isEmpty());
    QVERIFY2(!newsAgain, "the news item was announced twice");
    closeBox(main);
    QVERIFY(again.waitEnded(15000));
    QVERIFY(serverGone(folder, 20000));
}

void TestProgram::endings_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("close box") << 0;
    QTest::newRow("button Выход") << 1;
    QTest::newRow("menu Выход") << 2;
}

void TestProgram::endings()
{
    QFETCH(int, how);
    ProgramFolder folder;
    QVERIFY(folder.ok);
    Program program(folder);
    const QString main = mainWindow(program.pid());
    QVERIFY2(!main.isEmpty(), "the main window did not appear");
    QCOMPARE(windowName(main), mainCaption);
    // The holder window is not on the screen beside it.
    QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")).size(), 1);
    QCOMPARE(serversOf(folder), 1);

    // The option file names the folder the program was started from.
    const QList<QByteArray> lines = folder.optionFileBytes().split('\n');
    QCOMPARE(lines.value(71), "basedir=\"" + folder.path.toUtf8() + "\"\r");
    QCOMPARE(lines.value(74), "datadir=\"" + folder.path.toUtf8() + "data\"\r");
    QCOMPARE(lines.value(215), "character_sets-dir=\"" + folder.path.toUtf8() + "share/charsets\"\r");

    if (how == 0) {
        closeBox(main);
    } else if (how == 1) {
        // "Выход" in the bottom bar: 550, 15, 91 x 33 within the 58-pixel bar.
        const QString geometry =
            runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), main});
        const int height =
            geometry.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('x'), 1).toInt();
        QVERIFY(height > 300);
        clickAt(main, QPoint(550 + 45, height - 58 + 15 + 16));
    } else {
        clickAt(main, menuExitPoint());
    }
    QVERIFY2(program.waitEnded(15000), "the program did not end");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
    QVERIFY2(serverGone(folder, 20000), "the server still runs");
}

void TestProgram::secondCopyTouchesNothing()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    Program first(folder);
    const QString main = mainWindow(first.pid());
    QVERIFY(!main.isEmpty());
    const QByteArray optionFile = folder.optionFileBytes();

    // A window of another program covers it.
    QProcess clock;
    clock.start(QStringLiteral("xclock"), {QStringLiteral("-geometry"), QStringLiteral("1200x1000+0+0")});
    QVERIFY(clock.waitForStarted(5000));
    const QString coverId = waitWindow(clock.processId(), QStringLiteral("xclock"), 10000);
    QVERIFY(!coverId.isEmpty());
    QTRY_VERIFY(stackIndex(stackingOrder(), coverId) > stackIndex(stackingOrder(), main));

    ProgramFolder elsewhere; // same file name, another folder
    QVERIFY(elsewhere.ok);
    const QByteArray elsewhereOptionFile = elsewhere.optionFileBytes();
    for (const ProgramFolder* from : {&folder, &elsewhere}) {
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), coverId});
        QTRY_VERIFY(stackIndex(stackingOrder(), coverId) > stackIndex(stackingOrder(), main));
        Program second(*from);
        QVERIFY2(second.waitEnded(10000), "the second copy did not end");
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_VERIFY2(stackIndex(stackingOrder(), main) > stackIndex(stackingOrder(), coverId),
                     "the running copy was not raised");
    }
    clock.kill();
    clock.waitForFinished(5000);
    QCOMPARE(folder.optionFileBytes(), optionFile);
    QCOMPARE(elsewhere.optionFileBytes(), elsewhereOptionFile);
    QCOMPARE(folder.stops(), QStringList{});
    QCOMPARE(elsewhere.stops(), QStringList{});
    // One server of these two folders: the running copy's (servers of other
    // runs on the machine do not count).
    const QString ours = QStringLiteral("mariadbd.*(%1|%2)/").arg(folder.tmp.path(), elsewhere.tmp.path());
    QCOMPARE(runTool(QStringLiteral("pgrep"), {QStringLiteral("-f"), ours})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                 .size(),
             1);

    // A copy under another file name is not held back by the guard: from
    // another folder it works with a server of its own beside the running
    // copy's, and stops only its own.
    ProgramFolder renamed(QStringLiteral("selvarin-2"));
    QVERIFY(renamed.ok);
    Program other(renamed);
    const QString otherMain = mainWindow(other.pid());
    QVERIFY2(!otherMain.isEmpty(), "a copy under another name was held back");
    QCOMPARE(serversOf(renamed), 1);
    closeBox(otherMain);
    QVERIFY(other.waitEnded(15000));
    QCOMPARE(renamed.stopsAfterEnd(), QStringList{renamed.stopLine()});
    QVERIFY(serverGone(renamed, 20000));
    QCOMPARE(serversOf(folder), 1);

    closeBox(main);
    QVERIFY(first.waitEnded(15000));
    QCOMPARE(folder.stopsAfterEnd().size(), 1);
    QVERIFY(serverGone(folder, 20000));
}

void TestProgram::failedCheckShowsOnlyTheMessage()
{
    ProgramFolder folder(QStringLiteral("selvarin"), true, ProgramFolder::NoServer);
    QVERIFY(folder.ok);
    Program program(folder);
    const QString box = waitWindow(program.pid(), QStringLiteral("^Error$"), 40000);
    QVERIFY2(!box.isEmpty(), "no failure message");
    QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")), QStringList{box});
    pressOn(box, QStringLiteral("Return"));
    QVERIFY2(program.waitEnded(15000), "the program did not end after the message");
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
}

void TestProgram::missingOptionFileWithoutServer()
{
    ProgramFolder folder(QStringLiteral("ABC.DEF"), false, ProgramFolder::NoServer);
    QVERIFY(folder.ok);
    Program program(folder);
    // Two standard error boxes under the application title, then the holder
    // window; its caption is empty.
    QString failure;
    const QString holder = throughErrorBoxesToHolder(program.pid(), QStringLiteral("Abc"), &failure);
    QVERIFY2(!holder.isEmpty(), qPrintable(failure));
    QCOMPARE(windowName(holder), QString());
    QVERIFY(!QFile::exists(folder.optionFile()));
    closeBox(holder);
    QVERIFY2(program.waitEnded(15000), "closing the holder window did not end the program");
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
}

void TestProgram::checkToolPrintsResult()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    QProcess check;
    check.setWorkingDirectory(QDir::rootPath());
    // The last name holds U+0098, which the tables' code page lacks: it finds nothing.
    check.start(folder.path + QStringLiteral("selvarin-check"),
                {QStringLiteral("Кларитромицин"), QStringLiteral("Симвастатин"), QStringLiteral("Варфарин"),
                 QStringLiteral("Дигоксин\u0098")});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(check.readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("- Кларитромицин + Симвастатин => ")),
             qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral("")));
    QVERIFY(lines.filter(QStringLiteral("Обратите внимание: ")).size() == 1);
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
    QVERIFY(serverGone(folder, 20000));
}

void TestProgram::checkToolReportsFailure()
{
    ProgramFolder folder(QStringLiteral("selvarin"), true, ProgramFolder::NoServer);
    QVERIFY(folder.ok);
    QProcess check;
    check.start(folder.path + QStringLiteral("selvarin-check"), {QStringLiteral("Варфарин")});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 1);
    QCOMPARE(check.readAllStandardOutput(), QByteArray());
    QVERIFY(QString::fromUtf8(check.readAllStandardError())
                .startsWith(QStringLiteral("Нет доступа к базе данных.")));
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
}

// A script that runs the check again and again: every run finds its own
// server, and each ends only once its server has let go of the data folder.
void TestProgram::backToBackChecks()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    for (int run = 1; run <= 5; ++run) {
        const CheckRun check =
            runCheck(folder, {QStringLiteral("Варфарин"), QStringLiteral("Кларитромицин")});
        QVERIFY2(check.exitCode == 0, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(check.errors)));
        QVERIFY2(check.lines.value(0).startsWith(QStringLiteral("- Варфарин + Кларитромицин => ")),
                 qPrintable(check.lines.join('|')));
        QCOMPARE(serversOf(folder), 0);
    }
    QCOMPARE(folder.stops().size(), 5);
}

// The window program started again as soon as it has ended: the server of
// the run before is still on its way out.
void TestProgram::startRightAfterAnEnd()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    for (int run = 1; run <= 2; ++run) {
        Program program(folder);
        const QString main = mainWindow(program.pid());
        QVERIFY2(!main.isEmpty(), qPrintable(QStringLiteral("run %1: no main window").arg(run)));
        QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")), QStringList{main});
        closeBox(main);
        QVERIFY(program.waitEnded(15000));
    }
    QVERIFY(serverGone(folder, 20000));
    QCOMPARE(folder.stopsAfterEnd().size(), 2);
}

// The physician's copy runs. Another account of the computer can neither
// log into its server (through its socket, or over the network, where it
// listens on nothing) nor stop it, and runs a copy of its own with a server
// of its own at the same time.
void TestProgram::otherAccountsCannotReachTheServer()
{
    OtherUser other;
    REQUIRE_OTHER_USER(other);
    ProgramFolder mine;
    QVERIFY(mine.ok);
    Program program(mine);
    const QString main = mainWindow(program.pid());
    QVERIFY(!main.isEmpty());
    const qint64 server = mine.serverPid();
    QVERIFY(server > 0);
    QCOMPARE(TestServer::listeningPorts(server), QList<int>());

    const auto asOther = [&](const QString& program, const QStringList& arguments) {
        return other.run(program, arguments);
    };
    const OtherUser::Run socket = asOther(
        QStringLiteral("mariadb"),
        {QStringLiteral("--no-defaults"), QStringLiteral("-S"), mine.socket(), QStringLiteral("-uroot"),
         QStringLiteral("adverse_l"), QStringLiteral("-e"), QStringLiteral("select * from mail")});
    QVERIFY2(socket.exitCode != 0 && socket.err.contains(QLatin1String("(13)")), qPrintable(socket.err));
    for (const QString& port : {QStringLiteral("3317"), QStringLiteral("3306")}) {
        const OtherUser::Run tcp =
            asOther(QStringLiteral("mariadb"),
                    {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                     QStringLiteral("-h127.0.0.1"), QStringLiteral("-P") + port, QStringLiteral("-uroot"),
                     QStringLiteral("-e"), QStringLiteral("select 1")});
        QVERIFY2(tcp.exitCode != 0 && tcp.err.contains(QLatin1String("Can't connect")), qPrintable(tcp.err));
    }
    const OtherUser::Run stop = asOther(QStringLiteral("mariadb-admin"),
                                        {QStringLiteral("--no-defaults"), QStringLiteral("-S"), mine.socket(),
                                         QStringLiteral("-uroot"), QStringLiteral("shutdown")});
    QVERIFY(stop.exitCode != 0);

    // Their own copy, in a folder of theirs, works at the same time.
    ProgramFolder theirs;
    QVERIFY(theirs.ok);
    QVERIFY(other.own(theirs.tmp.path()));
    const QString runtime = other.makeFolder(QStringLiteral("selvarin-runtime-%1").arg(program.pid()));
    QVERIFY(!runtime.isEmpty());
    const OtherUser::Run check = other.run(theirs.path + QStringLiteral("selvarin-check"),
                                           {QStringLiteral("Варфарин"), QStringLiteral("Кларитромицин")},
                                           {QStringLiteral("XDG_RUNTIME_DIR=") + runtime});
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));
    QVERIFY2(check.out.startsWith(QStringLiteral("- Варфарин + Кларитромицин => ")), qPrintable(check.out));

    QCOMPARE(mine.serverPid(), server);
    QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")), QStringList{main});
    closeBox(main);
    QVERIFY(program.waitEnded(15000));
    QCOMPARE(mine.stopsAfterEnd(), QStringList{mine.stopLine()});
    QVERIFY(serverGone(mine, 20000));
}

// Another account starts a server of its own on port 3317 (the program's
// port once) whose data folder is a link it points at the physician's data
// folder. The physician's check and window program never send it anything
// and never stop it, also when the option file cannot be written.
void TestProgram::anotherUsersServerIsNeverUsed()
{
    OtherUser other;
    REQUIRE_OTHER_USER(other);
    ProgramFolder mine;
    QVERIFY(mine.ok);
    ForeignServer foreign(other, 3317);
    QVERIFY2(foreign.error.isEmpty(), qPrintable(foreign.error));
    foreign.run(QStringLiteral("update vzaumod set effect = 'ATTACKER'"));
    QVERIFY(foreign.pointDataAt(mine.dataFolder()));
    const int sent = foreign.statements();

    const CheckRun check = runCheck(mine, {QStringLiteral("Варфарин"), QStringLiteral("Кларитромицин")});
    QVERIFY2(check.exitCode == 0, qPrintable(check.errors));
    QVERIFY2(check.lines.value(0).startsWith(QStringLiteral("- Варфарин + Кларитромицин => ")),
             qPrintable(check.lines.join('|')));
    QVERIFY2(!check.lines.join('|').contains(QLatin1String("ATTACKER")), qPrintable(check.lines.join('|')));
    QVERIFY(serverGone(mine, 20000));

    // The option file cannot be written: the reason below the fixed text,
    // then the local connection finds no server of the folder, and the
    // holder window alone; closing it ends the program.
    QVERIFY(QFile::setPermissions(mine.optionFile(), QFile::ReadOwner));
    const QByteArray optionFile = mine.optionFileBytes();
    Program program(mine);
    for (int i = 0; i < 2; ++i) {
        const QString box = waitWindow(program.pid(), QStringLiteral("^Selvarin$"), 40000);
        QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("error box %1 missing").arg(i + 1)));
        pressOn(box, QStringLiteral("Return"));
        QTRY_VERIFY(!windowsOf(program.pid(), QStringLiteral(".*")).contains(box));
    }
    QString holder;
    QTRY_VERIFY_WITH_TIMEOUT(!(holder = windowsOf(program.pid(), QStringLiteral(".*")).value(0)).isEmpty(),
                             10000);
    QCOMPARE(windowName(holder), QString());
    closeBox(holder);
    QVERIFY(program.waitEnded(15000));
    QCOMPARE(mine.optionFileBytes(), optionFile);
    QCOMPARE(mine.serverPid(), 0);

    QCOMPARE(foreign.statements(), sent);
    QVERIFY(foreign.isRunning());
    QVERIFY(TestServer::portAnswers(3317));
}

void TestProgram::endRequestedBySystem_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("when");
    QTest::newRow("SIGTERM at the main window") << int(SIGTERM) << QStringLiteral("main window");
    QTest::newRow("SIGHUP at the main window") << int(SIGHUP) << QStringLiteral("main window");
    QTest::newRow("SIGINT at the main window") << int(SIGINT) << QStringLiteral("main window");
    QTest::newRow("SIGTERM in the start's wait") << int(SIGTERM) << QStringLiteral("wait");
    QTest::newRow("SIGTERM with the news window open") << int(SIGTERM) << QStringLiteral("news");
    QTest::newRow("SIGTERM with a message box open") << int(SIGTERM) << QStringLiteral("box");
}

// The system's requests to end the program (the session ends, the terminal
// goes) end it as "Выход" does, wherever it stands: the stop command is
// issued once, and the server is gone.
void TestProgram::endRequestedBySystem()
{
    QFETCH(int, signal);
    QFETCH(QString, when);
    ProgramFolder folder(QStringLiteral("selvarin"), true,
                         when == QLatin1String("box") ? ProgramFolder::NoServer : ProgramFolder::RealServer);
    QVERIFY(folder.ok);
    if (when == QLatin1String("news"))
        QVERIFY(folder.freshSample());
    QElapsedTimer timer;
    timer.start();
    Program program(folder);
    if (when == QLatin1String("main window")) {
        QVERIFY(!mainWindow(program.pid()).isEmpty());
    } else if (when == QLatin1String("news")) {
        QVERIFY(!waitWindow(program.pid(), historyPattern, 30000).isEmpty());
    } else if (when == QLatin1String("box")) {
        QVERIFY(!waitWindow(program.pid(), QStringLiteral("^Error$"), 40000).isEmpty());
    } else {
        // The server is started: the program waits its 2.5 s now.
        QTRY_VERIFY_WITH_TIMEOUT(folder.serverPid() > 0, 20000);
        if (timer.elapsed() > 1500)
            QSKIP("the machine is too busy to signal the program within its start's wait");
    }
    QCOMPARE(::kill(pid_t(program.pid()), signal), 0);
    QVERIFY2(program.waitEnded(10000), "the program did not end");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    if (when == QLatin1String("wait"))
        QVERIFY2(timer.elapsed() < 2500, "the start's wait went on");
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
    QVERIFY2(serverGone(folder, 20000), "the server still runs");
}

void TestProgram::killedOrCrashed_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << int(SIGKILL);
    QTest::newRow("crashed") << int(SIGSEGV);
}

// A program that is killed or crashes does not leave its server behind for
// more than a few seconds.
void TestProgram::killedOrCrashed()
{
    QFETCH(int, signal);
    ProgramFolder folder;
    QVERIFY(folder.ok);
    Program program(folder);
    QVERIFY(!mainWindow(program.pid()).isEmpty());
    const qint64 server = folder.serverPid();
    QVERIFY(server > 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(program.pid()), signal), 0);
    QVERIFY(program.waitEnded(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(server)), 10000);
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(serverGone(folder, 20000));
    QCOMPARE(folder.stops(), QStringList{});
}

void TestProgram::displayLost_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("main window") << QStringLiteral("main window");
    QTest::newRow("news window") << QStringLiteral("news");
}

// The display goes (the X server ends, as at the end of a session): the
// toolkit ends the program, which still issues the stop command; the server
// is gone.
void TestProgram::displayLost()
{
    QFETCH(QString, when);
    ProgramFolder folder;
    QVERIFY(folder.ok);
    if (when == QLatin1String("news"))
        QVERIFY(folder.freshSample());
    QProcess xserver;
    xserver.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QVERIFY(xserver.waitForReadyRead(20000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xserver.readLine()).trimmed();
    Program program(folder, QString(), display);
    {
        // The windows are looked for on the program's display.
        const QByteArray own = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toLatin1());
        const QString shown = when == QLatin1String("news") ? waitWindow(program.pid(), historyPattern, 30000)
                                                            : mainWindow(program.pid());
        qputenv("DISPLAY", own);
        QVERIFY2(!shown.isEmpty(), qPrintable(when + QStringLiteral(" did not come up")));
    }
    QVERIFY(folder.serverPid() > 0);
    QVERIFY(program.process.state() == QProcess::Running);
    xserver.kill();
    QVERIFY(xserver.waitForFinished(10000));
    QVERIFY2(program.waitEnded(15000), "the program did not end");
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
    QVERIFY2(serverGone(folder, 20000), "the server still runs");
}

void TestProgram::exitThroughAccessibilityWhileTheNewsWindowIsOpen_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("button Выход") << QStringLiteral("push button");
    QTest::newRow("menu Выход") << QStringLiteral("menu item");
}

// A screen reader reaches the main window's "Выход" while the change
// history is still open in front of it (a mouse cannot). Pressed so, it ends
// the program as it does from the main window: the stop command once, the
// server gone. The program's accessibility tree is reached as a screen
// reader reaches it, over the session's accessibility bus.
void TestProgram::exitThroughAccessibilityWhileTheNewsWindowIsOpen()
{
    QFETCH(QString, role);
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        QSKIP("needs python3-pyatspi (scripts/setup-deps.sh installs it)");
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted(10000))
        QSKIP("needs dbus-daemon (scripts/setup-deps.sh installs it)");
    QVERIFY(bus.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    struct EndBus {
        QProcess& bus;
        ~EndBus()
        {
            bus.terminate();
            if (!bus.waitForFinished(10000))
                bus.kill();
            bus.waitForFinished(5000);
        }
    } endBus{bus};
    const QString busVariable = QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address;

    ProgramFolder folder;
    QVERIFY(folder.ok);
    QVERIFY(folder.freshSample());
    Program program(folder, QString(), QString(),
                    {busVariable, QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
    const QString news = waitWindow(program.pid(), historyPattern, 30000);
    QVERIFY2(!news.isEmpty(), "the change history did not come up");
    QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")), QStringList{news});

    // The main window's "Выход" (its role tells the button from the menu
    // command), found in the program's tree and pressed.
    const QString press = QStringLiteral(R"(
import sys, time, pyatspi
pid, window, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def find(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRoleName() == role and child.name == name:
            return child
        found = find(child)
        if found is not None:
            return found
    return None
deadline = time.time() + 20
while time.time() < deadline:
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.get_process_id() != pid:
            continue
        for top in application:
            if top is not None and top.name == window:
                target = find(top)
                if target is not None:
                    target.queryAction().doAction(0)
                    sys.exit(0)
    time.sleep(0.2)
sys.exit("not found")
)");
    QProcess pressing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    pressing.setProcessEnvironment(environment);
    pressing.setProcessChannelMode(QProcess::ForwardedChannels);
    pressing.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), press, QString::number(program.pid()), mainCaption, role,
                    QStringLiteral("Выход")});
    QVERIFY(pressing.waitForFinished(60000));
    QCOMPARE(pressing.exitCode(), 0);

    QVERIFY2(program.waitEnded(15000), "the program did not end");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
    QVERIFY2(serverGone(folder, 20000), "the server still runs");
}

// A hand-edited port in the option file: the start refuses it naming the
// line, writes nothing and starts no server.
void TestProgram::optionFileNotTheProgramsIsRefused()
{
    ProgramFolder folder(QStringLiteral("ABC"));
    QVERIFY(folder.ok);
    QVERIFY(folder.replaceOptionLine(28, "skip-networking", "port=3318"));
    const QByteArray optionFile = folder.optionFileBytes();

    Program program(folder);
    // The refusal, then the failed opening of the main window's data.
    QString failure;
    const QString holder = throughErrorBoxesToHolder(program.pid(), QStringLiteral("Abc"), &failure);
    QVERIFY2(!holder.isEmpty(), qPrintable(failure));
    closeBox(holder);
    QVERIFY(program.waitEnded(15000));
    QCOMPARE(folder.optionFileBytes(), optionFile);
    QCOMPARE(folder.serverPid(), 0);
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
}

// Without its skip-networking line the option file is the program's still
// (networking off is the launcher's own), and the server listens on no
// port.
void TestProgram::serverHasNoNetworkWhateverTheOptionFile()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    QVERIFY(folder.replaceOptionLine(28, "skip-networking", "# no skip-networking"));
    Program program(folder);
    const QString main = mainWindow(program.pid());
    QVERIFY(!main.isEmpty());
    QCOMPARE(TestServer::listeningPorts(folder.serverPid()), QList<int>());
    closeBox(main);
    QVERIFY(program.waitEnded(15000));
    QVERIFY(serverGone(folder, 20000));
}

// The option file changed or removed during the run: the stop command still
// reaches the server that was started.
void TestProgram::stopReachesTheServerWhateverTheOptionFile()
{
    ProgramFolder folder;
    QVERIFY(folder.ok);
    Program program(folder);
    const QString main = mainWindow(program.pid());
    QVERIFY(!main.isEmpty());
    QVERIFY(folder.serverPid() > 0);
    QVERIFY(QFile::remove(folder.optionFile()));
    QFile f(folder.optionFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[mysqladmin]\nsocket=/nonexistent.sock\n[client]\nprotocol=tcp\nport=1\n");
    f.close();
    closeBox(main);
    QVERIFY(program.waitEnded(15000));
    QCOMPARE(folder.stopsAfterEnd(), QStringList{folder.stopLine()});
    QVERIFY2(serverGone(folder, 20000), "the server still runs");
}

// A line break in the program folder's path is refused before the option
// file is written, whatever runs: the file stays as it was.
void TestProgram::lineBreakInTheFolderPath()
{
    ProgramFolder folder(QStringLiteral("selvarin"), true, ProgramFolder::RealServer,
                         QStringLiteral("Мои\nпрограммы"));
    QVERIFY(folder.ok);
    const QByteArray optionFile = folder.optionFileBytes();
    for (int run = 1; run <= 2; ++run) {
        Program program(folder);
        for (int i = 0; i < 2; ++i) {
            const QString box = waitWindow(program.pid(), QStringLiteral("^Selvarin$"), 40000);
            QVERIFY2(!box.isEmpty(),
                     qPrintable(QStringLiteral("run %1: error box %2 missing").arg(run).arg(i + 1)));
            pressOn(box, QStringLiteral("Return"));
            QTRY_VERIFY(!windowsOf(program.pid(), QStringLiteral(".*")).contains(box));
        }
        QString holder;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(holder = windowsOf(program.pid(), QStringLiteral(".*")).value(0)).isEmpty(), 10000);
        closeBox(holder);
        QVERIFY(program.waitEnded(15000));
        QCOMPARE(folder.optionFileBytes(), optionFile);
        QCOMPARE(folder.serverPid(), 0);
    }
}

void TestProgram::lockPathThatIsNoFile_data()
{
    QTest::addColumn<QString>("thing");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a link") << QStringLiteral("link");
}

// Whatever lies at the single-instance guard's lock path, a second copy is
// held back: one copy, one server.
void TestProgram::lockPathThatIsNoFile()
{
    QFETCH(QString, thing);
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/selvarin-runtime-XXXXXX"));
    QVERIFY(runtime.isValid());
    const QString lock = runtime.path() + QStringLiteral("/selvarin-instance-selvarin.lock");
    if (thing == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(lock));
    else
        QVERIFY(QFile::link(runtime.path() + QStringLiteral("/nowhere"), lock));
    ProgramFolder folder;
    QVERIFY(folder.ok);
    Program first(folder, runtime.path());
    const QString main = mainWindow(first.pid());
    QVERIFY(!main.isEmpty());
    Program second(folder, runtime.path());
    QVERIFY2(second.waitEnded(10000), "the second copy did not end");
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(serversOf(folder), 1);
    QCOMPARE(windowsOf(first.pid(), QStringLiteral(".*")), QStringList{main});
    closeBox(main);
    QVERIFY(first.waitEnded(15000));
    QVERIFY(serverGone(folder, 20000));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
