// The bundled sample database and the shipped option file.
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// initTestCase loads db/sample-data.sql into a TestServer once for every query test. The last four
// tests check the shipped my.cnf and the db/make-data.sh script instead.
class TestSampleData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsAndHoldsEnough();
    void everyPairInBothOrders();
    void markerRowsPointAtHeldNames();
    void knownPairsAreFound_data();
    void knownPairsAreFound();
    void optionFileLayout();
    void dataFolderIsNeverReplacedUnasked();
    void recreationRefusedWhileServerRuns_data();
    void recreationRefusedWhileServerRuns();
    void dataFolderIsPrivate_data();
    void dataFolderIsPrivate();

private:
    // Opens a one-row query and returns its first field as text; count(*) results are compared as
    // strings or through toInt().
    QString scalar(const QString& sql);

    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
};

void TestSampleData::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    // runFile and run return an empty string when the SQL ran without error.
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/sample-data.sql")), QString());
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestSampleData::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

QString TestSampleData::scalar(const QString& sql)
{
    store::Query q(*conn);
    q.addLine(sql);
    q.open();
    return q.field(0);
}

// Matches plain interaction rows. A '*' in mnn2 marks an alias row and a '*' in Поле4 marks a
// warning row, so both are left out. Each %1 in a query string takes this text.
const char* interaction = "`mnn2` <> '*' and `Поле4` <> '*'";

void TestSampleData::loadsAndHoldsEnough()
{
    // The sample must hold at least 200 interaction rows.
    QVERIFY(scalar(QStringLiteral("select count(*) from `vzaumod` where %1").arg(interaction)).toInt() >=
            200);
    // Both %1 markers are replaced by the single arg call. The union gathers names from both
    // columns, so a drug counts once whichever side it is on.
    QVERIFY(scalar(QStringLiteral("select count(distinct m) from (select `mnn1` m from `vzaumod` where %1 "
                                  "union select `mnn2` from `vzaumod` where %1) t")
                       .arg(interaction))
                .toInt() >= 60);
    // There must be at least one alias row, and at least one warning row on the next line.
    QVERIFY(scalar(QStringLiteral("select count(*) from `vzaumod` where `mnn2` = '*'")).toInt() > 0);
    QVERIFY(scalar(QStringLiteral("select count(*) from `vzaumod` where `Поле4` = '*'")).toInt() > 0);
    // Exactly one info row is flagged new = '1', and the table holds more than one row.
    QCOMPARE(scalar(QStringLiteral("select count(*) from `info` where `new` = '1'")), QStringLiteral("1"));
    QVERIFY(scalar(QStringLiteral("select count(*) from `info`")).toInt() > 1);
}

void TestSampleData::everyPairInBothOrders()
{
    // Each interaction row (a, b) needs a row (b, a): Варфарин with Аспирин requires Аспирин with
    // Варфарин. The mirror row itself is not limited to interaction rows.
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from `vzaumod` a where a.`mnn2` <> '*' and a.`Поле4` <> '*' "
                              "and not exists (select 1 from `vzaumod` b where b.`mnn1` = a.`mnn2` "
                              "and b.`mnn2` = a.`mnn1`)")),
        QStringLiteral("0"));
    // No interaction row may have an empty effect.
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from `vzaumod` where %1 and `effect` = ''").arg(interaction)),
        QStringLiteral("0"));
}

void TestSampleData::markerRowsPointAtHeldNames()
{
    // An alias leads to a name the table holds; a warning belongs to a held name.
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from `vzaumod` a where a.`mnn2` = '*' and not exists "
                              "(select 1 from `vzaumod` b where b.`mnn1` = a.`Поле4` and b.`mnn2` <> '*')")),
        QStringLiteral("0"));
    // A warning row's mnn1 must also have at least one row that is not a warning.
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from `vzaumod` a where a.`Поле4` = '*' and not exists "
                              "(select 1 from `vzaumod` b where b.`mnn1` = a.`mnn1` and b.`Поле4` <> '*')")),
        QStringLiteral("0"));
}

// names go to Calculation, and starts holds one expected prefix per output line. An empty prefix
// means that line must be empty; for example, the warfarin case expects a pair line, a blank line
// and then a warning line.
void TestSampleData::knownPairsAreFound_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("starts");
    QTest::newRow("warfarin and aspirin")
        << QStringList{"Варфарин", "Ацетилсалициловая кислота"}
        << QStringList{"- Варфарин + Ацетилсалициловая кислота => ", "", "Обратите внимание: "};
    QTest::newRow("clarithromycin and simvastatin")
        << QStringList{"Кларитромицин", "Симвастатин"} << QStringList{"- Кларитромицин + Симвастатин => "};
    QTest::newRow("sildenafil and nitroglycerin")
        << QStringList{"Силденафил", "Нитроглицерин"} << QStringList{"- Силденафил + Нитроглицерин => "};
}

void TestSampleData::knownPairsAreFound()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, starts);
    store::Query pairs(*conn);
    store::Query warnings(*conn);
    // The calculation gets two separate queries on the same connection, pairs and warnings.
    const QStringList result = checker::Calculation(pairs, warnings).run(names).lines;
    QCOMPARE(result.size(), starts.size());
    for (int i = 0; i < starts.size(); ++i) {
        if (starts[i].isEmpty()) {
            QVERIFY(result[i].isEmpty());
            continue;
        }
        QVERIFY2(result[i].startsWith(starts[i]), qPrintable(result[i]));
        // A non-empty line must be more than 20 characters longer than its prefix, so some text
        // follows the "=>" and the prefix is not the whole line.
        QVERIFY2(result[i].size() > starts[i].size() + 20, qPrintable(result[i]));
    }
}

// Lines 72, 75 and 216 of the shipped option file are the three folder
// options, inside the server's section; the server has no network.
void TestSampleData::optionFileLayout()
{
    QFile f(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // At least 216 lines are needed so that index 215 exists for the last expected option.
    QVERIFY(lines.size() >= 216);
    const QList<QPair<int, QByteArray>> expected{
        {72, "basedir=\""}, {75, "datadir=\""}, {216, "character_sets-dir=\""}};
    for (const auto& [number, start] : expected) {
        // Line numbers are 1-based, so number 72 is lines[71].
        QVERIFY2(lines[number - 1].startsWith(start), lines[number - 1].constData());
        QByteArray section;
        // Walks back from the option line to the nearest line starting with '['. That section
        // header must be [mysqld].
        for (int i = number - 1; i >= 0 && section.isEmpty(); --i)
            if (lines[i].startsWith('['))
                section = lines[i].trimmed();
        QCOMPARE(section, QByteArray("[mysqld]"));
    }
    // Counts every folder option under either spelling of the character-sets option. A total of 3
    // means nothing outside the three lines above sets a folder.
    int other = 0;
    for (const QByteArray& line : lines)
        if (line.startsWith("basedir") || line.startsWith("datadir") ||
            line.startsWith("character_sets-dir") || line.startsWith("character-sets-dir"))
            ++other;
    QCOMPARE(other, 3);
    // The server listens on its socket only, and the clients of the option
    // file (the stop launcher, the user's maintenance) go there: each group
    // names the socket once, and no line names a port or an address.
    QMap<QByteArray, int> sockets;
    QByteArray group;
    for (const QByteArray& raw : lines) {
        // Trimmed so that indented options are caught as well.
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            group = line;
        else if (line.startsWith("socket="))
            ++sockets[group];
        // Any line starting with port, bind or host fails, whatever follows it.
        QVERIFY2(!line.startsWith("port") && !line.startsWith("bind") && !line.startsWith("host"),
                 line.constData());
        // A protocol line, where one exists, must choose the socket.
        if (line.startsWith("protocol="))
            QCOMPARE(line, QByteArray("protocol=socket"));
    }
    QCOMPARE(sockets, (QMap<QByteArray, int>{{"[client]", 1}, {"[mysqladmin]", 1}, {"[mysqld]", 1}}));
    // contains() matches whole untrimmed lines, so this line must stand exactly as written, with
    // no spaces around it.
    QVERIFY(lines.contains("skip-networking"));
    // The program looks for the cause of a failed start in this log, in the data folder.
    QVERIFY(lines.contains("log-error=mysqld.err"));
}

// A data folder may hold the user's own rows: building the program folder
// again leaves it alone, and only the explicit recreation replaces it, keeping
// the old one beside it.
void TestSampleData::dataFolderIsNeverReplacedUnasked()
{
    // The path has a space and a Cyrillic folder name, so the script must quote its paths.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin data XXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/Программа");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/data")));
    // The empty marker file stands for the user's own rows, which must survive.
    QFile mark(folder + QStringLiteral("/data/queued-feedback"));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    const QString script = TestServer::sourceDir() + QStringLiteral("/db/make-data.sh");

    QProcess make;
    // Without --recreate, a folder that already has data is kept as it is: exit 0, the marker
    // stays and no mysql folder appears.
    make.start(script, {folder});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    QVERIFY(QFile::exists(folder + QStringLiteral("/data/queued-feedback")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/data/mysql")));

    // With --recreate, a new data folder is built with mysql and adverse_l, and the old one moves
    // to exactly one data.old-* folder that still holds the marker.
    make.start(script, {QStringLiteral("--recreate"), folder});
    QVERIFY(make.waitForFinished(120000));
    QCOMPARE(make.exitCode(), 0);
    QVERIFY(QFile::exists(folder + QStringLiteral("/data/mysql")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/data/adverse_l/vzaumod.MAD")));
    const QStringList old = QDir(folder).entryList({QStringLiteral("data.old-*")}, QDir::Dirs);
    QCOMPARE(old.size(), 1);
    QVERIFY(QFile::exists(folder + QLatin1Char('/') + old.first() + QStringLiteral("/queued-feedback")));
}

void TestSampleData::recreationRefusedWhileServerRuns_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("refused");
    QTest::newRow("pid file names the folder's server") << QStringLiteral("pid") << true;
    QTest::newRow("the server holds the folder's lock") << QStringLiteral("lock") << true;
    // The pid file names this test process, which is alive but is not the server, so recreation
    // goes ahead.
    QTest::newRow("stale pid file (control)") << QStringLiteral("stale") << false;
}

// Recreating the data folder under a running server would move the live
// folder away: refused with a message, and nothing changes.
void TestSampleData::recreationRefusedWhileServerRuns()
{
    QFETCH(QString, running);
    QFETCH(bool, refused);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-recreate-XXXXXX"));
    const QString data = dir.path() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(data));
    QFile mark(data + QStringLiteral("/queued-feedback"));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();

    // A process that goes by the server's name and works in the data folder.
    QProcess standIn;
    int lock = -1;
    QByteArray pid;
    if (running == QLatin1String("pid")) {
        // A copy of /bin/sleep named mariadbd runs for 60 seconds with the data folder as its
        // working directory, and its pid goes into mysqld.pid.
        const QString name = dir.path() + QStringLiteral("/mariadbd");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), name));
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ExeOwner));
        standIn.setWorkingDirectory(data);
        standIn.start(name, {QStringLiteral("60")});
        QVERIFY(standIn.waitForStarted());
        pid = QByteArray::number(standIn.processId());
    } else if (running == QLatin1String("lock")) {
        // This process takes an exclusive, non-blocking flock on the folder's lock file, and no
        // pid file is written.
        lock = ::open(QFile::encodeName(data + QStringLiteral("/mysqld-max.lock")).constData(),
                      O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    } else {
        pid = QByteArray::number(QCoreApplication::applicationPid());
    }
    // Only the pid and stale cases write a pid file. pidFile closes at the end of this block,
    // before the script starts.
    if (!pid.isEmpty()) {
        QFile pidFile(data + QStringLiteral("/mysqld.pid"));
        QVERIFY(pidFile.open(QIODevice::WriteOnly));
        pidFile.write(pid + '\n');
    }

    QProcess make;
    make.start(TestServer::sourceDir() + QStringLiteral("/db/make-data.sh"),
               {QStringLiteral("--recreate"), dir.path()});
    QVERIFY(make.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(make.readAllStandardError());
    if (standIn.state() != QProcess::NotRunning) {
        standIn.kill();
        standIn.waitForFinished();
    }
    if (lock >= 0)
        ::close(lock);

    const QStringList old = QDir(dir.path()).entryList({QStringLiteral("data.old-*")}, QDir::Dirs);
    if (refused) {
        // A refusal exits with 1, says "is running", and leaves the folder untouched with no
        // data.old-* copy.
        QCOMPARE(make.exitCode(), 1);
        QVERIFY2(said.contains(QLatin1String("is running")), qPrintable(said));
        QVERIFY(QFile::exists(data + QStringLiteral("/queued-feedback")));
        QVERIFY(!QFile::exists(data + QStringLiteral("/mysql")));
        QVERIFY(old.isEmpty());
    } else {
        QCOMPARE(make.exitCode(), 0);
        QVERIFY(QFile::exists(data + QStringLiteral("/mysql")));
        QCOMPARE(old.size(), 1);
    }
}

void TestSampleData::dataFolderIsPrivate_data()
{
    QTest::addColumn<QString>("made");
    QTest::newRow("made by make-data.sh") << QStringLiteral("make-data");
    // What the package holds: the project installed as the package is made.
    QTest::newRow("installed as packaged") << QStringLiteral("install");
}

// The data folder holds the user's own rows (queued feedback): its folders
// are 700 and its files 600, whoever unpacks or builds it.
void TestSampleData::dataFolderIsPrivate()
{
    QFETCH(QString, made);
    // The folder is made directly under /tmp rather than the Qt temporary path.
    QTemporaryDir dir(QStringLiteral("/tmp/selvarin-rights-XXXXXX"));
    QVERIFY(dir.isValid());
    QProcess make;
    // The channels are merged so that a failure shows the last 3000 characters of the combined
    // output.
    make.setProcessChannelMode(QProcess::MergedChannels);
    // Made under an open umask, as a user's shell may have it.
    QStringList command{QStringLiteral("-c"), QStringLiteral("umask 022; exec \"$@\""), QStringLiteral("sh")};
    if (made == QLatin1String("make-data"))
        command << TestServer::sourceDir() + QStringLiteral("/db/make-data.sh") << dir.path();
    else
        command << QStringLiteral("cmake") << QStringLiteral("--install")
                << QFileInfo(TestServer::distDir()).path() << QStringLiteral("--prefix") << dir.path();
    make.start(QStringLiteral("sh"), command);
    QVERIFY(make.waitForFinished(240000));
    QVERIFY2(make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0,
             make.readAll().right(3000).constData());
    const QString data = dir.path() + QStringLiteral("/data");
    // This confirms the data folder was actually built before its permissions are checked.
    QVERIFY(QFile::exists(data + QStringLiteral("/adverse_l/mail.ibd")));

    QStringList open;
    // The list starts with the data folder itself, so its own mode is checked too. The iterator
    // adds hidden and system entries from every subfolder.
    QStringList paths{data};
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        struct stat status {
        };
        // lstat reads the entry itself and does not follow a symbolic link.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
        // Masking with 07777 keeps the setuid, setgid and sticky bits as well, so any of them also
        // fails the check.
        const mode_t mode = status.st_mode & 07777;
        // For example, a folder with mode 0755 is listed as "755 <path>", because the arg call
        // formats in base 8.
        if (S_ISDIR(status.st_mode) ? mode != 0700 : mode != 0600)
            open << QStringLiteral("%1 %2").arg(mode, 0, 8).arg(path);
    }
    QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestSampleData)
#include "tst_sampledata.moc"
