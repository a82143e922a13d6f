// The real program as a user meets it: started from a program folder whose
// path has blanks and Cyrillic letters, on an X server of its own, with its
// private database server on port 3317.
#include "app/Windows.h"
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/core/Termination.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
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
                           bool withOptionFile = true, Server server = RealServer)
        : tmp(QDir::tempPath() + QStringLiteral("/selvarin-prog-XXXXXX")), name(programName)
    {
        path = tmp.path() + QStringLiteral("/Мои программы/Selvarin 1/");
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
        ok = ok && writeExecutable(path + QStringLiteral("mysqladmin"),
                                   "#!/bin/sh\n"
                                   "here=$(dirname \"$(readlink -f \"$0\")\")\n"
                                   "echo \"$@\" >> \"$here/stop.log\"\n"
                                   "exec /usr/bin/mariadb-admin --defaults-file=\"$here/my.cnf\" \"$@\" "
                                   "</dev/null >/dev/null 2>&1\n");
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

    QTemporaryDir tmp;
    QString name;
    QString path;
    bool ok = false;
};

// The running program.
struct Program {
    // runtimeFolder: the user's runtime folder, where the single-instance
    // guard lives; empty: the test's own.
    explicit Program(const ProgramFolder& folder, const QString& runtimeFolder = QString())
    {
        if (!runtimeFolder.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
            process.setProcessEnvironment(environment);
        }
        process.setWorkingDirectory(QDir::rootPath());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(folder.program(), {});
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            // Its server would outlive it and hold the port for the next test.
            runTool(QStringLiteral("mariadb-admin"),
                    {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                     QStringLiteral("-h127.0.0.1"), QStringLiteral("-P3317"), QStringLiteral("-uroot"),
                     QStringLiteral("shutdown")});
            TestServer::waitPortClosed(store::local::port, 20000);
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
    void init();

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
    void anotherFoldersServerIsLeftAlone();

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

void TestProgram::init()
{
    if (TestServer::portAnswers(store::local::port))
        QSKIP("port 3317 is taken by another server; the program's own server cannot start");
}

// Where the menu command "Выход" lies in the main window: the same window
// built here, with the same fonts and style, tells.
QPoint TestProgram::menuExitPoint()
{
    store::Connection none(store::localSettings());
    RecordingMessages boxes;
    app::MainWindowCommands nothing;
    ui::Termination termination;
    TForm2 form(none, boxes, nothing, termination);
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
        QVERIFY(TestServer::waitPortClosed(store::local::port, 20000));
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
    QVERIFY(TestServer::waitPortClosed(store::local::port, 20000));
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
    QVERIFY(TestServer::portAnswers(store::local::port));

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
    QCOMPARE(folder.stopsAfterEnd(), QStringList{QStringLiteral("-u root --port=3317 shutdown")});
    QVERIFY2(TestServer::waitPortClosed(store::local::port, 20000), "the server still runs");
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

    // A copy under another file name is not held back by the guard; from
    // another folder it leaves the running copy's server alone and says so.
    ProgramFolder renamed(QStringLiteral("selvarin-2"));
    QVERIFY(renamed.ok);
    Program other(renamed);
    const QString box = waitWindow(other.pid(), QStringLiteral("^Error$"), 30000);
    QVERIFY2(!box.isEmpty(), "a copy under another name was held back");
    pressOn(box, QStringLiteral("Return"));
    QVERIFY(other.waitEnded(15000));
    QCOMPARE(renamed.stops(), QStringList{});

    closeBox(main);
    QVERIFY(first.waitEnded(15000));
    QCOMPARE(folder.stopsAfterEnd().size(), 1);
    QVERIFY(TestServer::waitPortClosed(store::local::port, 20000));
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
    QCOMPARE(folder.stopsAfterEnd(), QStringList{QStringLiteral("-u root --port=3317 shutdown")});
}

void TestProgram::missingOptionFileWithoutServer()
{
    ProgramFolder folder(QStringLiteral("ABC.DEF"), false, ProgramFolder::NoServer);
    QVERIFY(folder.ok);
    Program program(folder);
    // Two standard error boxes under the application title: the option file, then the table.
    for (int i = 0; i < 2; ++i) {
        const QString box = waitWindow(program.pid(), QStringLiteral("^Abc$"), 40000);
        QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("error box %1 missing").arg(i + 1)));
        QCOMPARE(windowsOf(program.pid(), QStringLiteral(".*")), QStringList{box});
        pressOn(box, QStringLiteral("Return"));
        QTRY_VERIFY2(!windowsOf(program.pid(), QStringLiteral(".*")).contains(box), "the box stayed");
    }
    // Then the holder window alone, told by its size; its caption is empty.
    QString holder;
    QDeadlineTimer deadline(10000);
    while (holder.isEmpty() && !deadline.hasExpired()) {
        const QStringList shown = windowsOf(program.pid(), QStringLiteral(".*"));
        if (shown.size() == 1 &&
            runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), shown.first()})
                .contains(QStringLiteral("755x466")))
            holder = shown.first();
        QTest::qWait(100);
    }
    QVERIFY2(!holder.isEmpty(), "the holder window did not come up alone");
    QCOMPARE(windowName(holder), QString());
    QVERIFY(!QFile::exists(folder.optionFile()));
    closeBox(holder);
    QVERIFY2(program.waitEnded(15000), "closing the holder window did not end the program");
    QCOMPARE(folder.stopsAfterEnd(), QStringList{QStringLiteral("-u root --port=3317 shutdown")});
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
    QCOMPARE(folder.stopsAfterEnd(), QStringList{QStringLiteral("-u root --port=3317 shutdown")});
    QVERIFY(TestServer::waitPortClosed(store::local::port, 20000));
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
    QCOMPARE(folder.stopsAfterEnd(), QStringList{QStringLiteral("-u root --port=3317 shutdown")});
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
    QVERIFY(TestServer::waitPortClosed(store::local::port, 20000));
    QCOMPARE(folder.stopsAfterEnd().size(), 2);
}

// One copy runs from folder A with its server on port 3317; copies from
// folder B (this user's check, another user's window program) neither use
// nor stop that server: they report the held port and change nothing.
void TestProgram::anotherFoldersServerIsLeftAlone()
{
    ProgramFolder a;
    ProgramFolder b;
    QVERIFY(a.ok);
    QVERIFY(b.ok);
    Program first(a);
    const QString main = mainWindow(first.pid());
    QVERIFY(!main.isEmpty());
    const QByteArray optionFile = b.optionFileBytes();
    const qint64 logSize = QFileInfo(b.path + QStringLiteral("data/mysqld.err")).size();

    const CheckRun check = runCheck(b, {QStringLiteral("Варфарин")});
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(check.lines, QStringList{});
    QVERIFY2(check.errors.startsWith(
                 fixedMessage +
                 QStringLiteral("\n\nПорт 3317 занят другой копией программы, запущенной из другой папки или "
                                "другим пользователем. Завершите её и запустите программу снова.\n")),
             qPrintable(check.errors));

    // Another user: a runtime folder of their own, so the guard lets the copy through.
    QTemporaryDir otherUser(QStringLiteral("/tmp/selvarin-user-XXXXXX"));
    QVERIFY(otherUser.isValid());
    Program second(b, otherUser.path());
    const QString box = waitWindow(second.pid(), QStringLiteral("^Error$"), 30000);
    QVERIFY2(!box.isEmpty(), "no failure message");
    QCOMPARE(windowsOf(second.pid(), QStringLiteral(".*")), QStringList{box});
    pressOn(box, QStringLiteral("Return"));
    QVERIFY2(second.waitEnded(15000), "the program did not end after the message");

    // Folder B: no stop command, no option file rewritten, no server started.
    QCOMPARE(b.stops(), QStringList{});
    QCOMPARE(b.optionFileBytes(), optionFile);
    QCOMPARE(QFileInfo(b.path + QStringLiteral("data/mysqld.err")).size(), logSize);
    QCOMPARE(serversOf(b), 0);
    // Folder A's copy goes on with its server.
    QCOMPARE(serversOf(a), 1);
    QCOMPARE(windowsOf(first.pid(), QStringLiteral(".*")), QStringList{main});
    closeBox(main);
    QVERIFY(first.waitEnded(15000));
    QCOMPARE(a.stopsAfterEnd().size(), 1);
    QVERIFY(TestServer::waitPortClosed(store::local::port, 20000));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
