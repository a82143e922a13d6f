// The project's server as the program meets it: the rights of its account and
// the demo content, against a real server made from server/ and db/; and the
// demo server that scripts/project-server.sh runs, started by the script
// itself: it reads and writes no files for anyone, brings a folder made by an
// older version to the same rights, and takes any folder name.
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "support/ProjectServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include <pwd.h>
#include <unistd.h>

using store::Connection;
using store::DbFailure;
using store::Query;

namespace
{

// Rows that are neither alias rows nor warning rows.
const QString interaction = QStringLiteral("`mnn2` <> '*' and `Поле4` <> '*'");

QString scalar(Connection& conn, const QString& sql)
{
    Query q(conn);
    q.addLine(sql);
    q.open();
    return q.field(0);
}

// Runs a statement of one or more lines as the program does; returns the
// database layer's message, empty when it succeeded.
QString attempt(Connection& conn, const QString& statement)
{
    try {
        Query q(conn);
        for (const QString& line : statement.split(QLatin1Char('\n')))
            q.addLine(line);
        if (statement.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            q.open();
        else
            q.execSql();
        return QString();
    } catch (const DbFailure& e) {
        return e.message().isEmpty() ? QStringLiteral("(failed without a message)") : e.message();
    }
}

struct Run {
    int exitCode = -1;
    QString output;
};

Run runProcess(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QByteArray& input = QByteArray())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, program + QStringLiteral(" did not start")};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, program + QStringLiteral(" did not end within 180 s: ") +
                        QString::fromUtf8(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QString currentUser()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// A path inside an SQL text in single quotes.
QString sqlPath(QString path)
{
    return QLatin1Char('\'') +
           path.replace(QLatin1String("\\"), QLatin1String("\\\\"))
               .replace(QLatin1String("'"), QLatin1String("\\'")) +
           QLatin1Char('\'');
}

// The grant lines of SHOW GRANTS, sorted.
QStringList grantLines(const QString& output)
{
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

} // namespace

class TestProjectServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void accountReadsWhatSynchronisationPulls();
    void accountSendsFeedback();
    void accountMayDoNothingElse_data();
    void accountMayDoNothingElse();

    void demoHoldsTheSampleUnchanged();
    void demoInteractionsAboveTheSample();
    void demoTextsAreCp1251AndFit();
    void demoNewsAboveTheSample();

    // The demo server as scripts/project-server.sh makes and runs it.
    void scriptMakesAFolder();
    void scriptLimitsAnOlderFolder();
    void scriptServerKeepsFilesAway_data();
    void scriptServerKeepsFilesAway();
    void scriptServerReadsNoFiles();
    void scriptServerAccounts();
    void scriptFolderNames_data();
    void scriptFolderNames();
    void scriptRefusesALineBreak();

private:
    QString onProject(const QString& sql) { return scalar(*root, sql); }
    QString fingerprint();

    std::unique_ptr<ProjectServer> project;
    std::unique_ptr<Connection> remote; // kestrum_quellmar, as the program connects
    std::unique_ptr<Connection> root;   // root on kestrum_adverse
    std::unique_ptr<Connection>
        local; // adverse_l holding the sample: a copy before its first synchronisation
    QString sampleMaxId;
    QString sampleMaxInfo;

    // scripts/project-server.sh with the test's port and folder.
    Run script(const QString& command, const QString& folder = QString()) const;
    // Starts the script's server unless it runs already.
    Run startScript();
    // The README's command-line client as root, on the script's server.
    Run asRoot(const QString& sql, const QStringList& options = {}) const;
    // Runs SQL as root on the script's data folder while its server is
    // stopped, through a server of the test's own that loads no grant tables.
    Run onStoppedFolder(const QString& sql) const;
    // Where the script's folder is now (it is moved from name to name).
    QString scriptFolder;
    QTemporaryDir scriptTemp;
    int scriptPort = 0;
    // A start was tried and no stop has succeeded since: stop before moving
    // the folder and at the end (a server may be left running even by a
    // failed start).
    bool scriptRuns = false;
};

void TestProjectServer::initTestCase()
{
    project = std::make_unique<ProjectServer>(ProjectServer::Content::Demo);
    REQUIRE_SERVER(*project);
    QCOMPARE(project->server().runFile(TestServer::sourceDir() + QStringLiteral("/db/sample-data.sql")),
             QString());
    remote = std::make_unique<Connection>(project->settings());
    root = std::make_unique<Connection>(project->rootSettings());
    local = std::make_unique<Connection>(project->server().settings());
    sampleMaxId = scalar(*local, QStringLiteral("select max(`id`) from `vzaumod`"));
    sampleMaxInfo = scalar(*local, QStringLiteral("select max(id) from `info`"));
    QVERIFY(sampleMaxId.toInt() > 0);
    QVERIFY(sampleMaxInfo.toInt() > 0);
}

void TestProjectServer::cleanupTestCase()
{
    if (scriptRuns)
        script(QStringLiteral("stop"));
    local.reset();
    root.reset();
    remote.reset();
    project.reset();
}

// Everything the account could change or read beyond its rights.
QString TestProjectServer::fingerprint()
{
    return onProject(QStringLiteral(
        "select concat_ws('/', "
        "(select count(*) from `vzaumod`), "
        "(select sum(crc32(concat_ws('|', `id`, `mnn1`, `mnn2`, `effect`, `Поле4`))) from `vzaumod`), "
        "(select count(*) from `info`), "
        "(select sum(crc32(concat_ws('|', `id`, `new`, `date_`, `text_`))) from `info`), "
        "(select count(*) from `mail`), "
        "(select group_concat(concat(table_name, '.', column_name) order by table_name, ordinal_position) "
        " from information_schema.columns where table_schema = 'kestrum_adverse'))"));
}

void TestProjectServer::accountReadsWhatSynchronisationPulls()
{
    Query q(*remote);
    q.addLine(QStringLiteral("select * from `vzaumod` where `id` > \"%1\";").arg(sampleMaxId));
    q.open();
    QCOMPARE(q.columnCount(), 5);
    QCOMPARE(QString::number(q.recordCount()),
             onProject(QStringLiteral("select count(*) from `vzaumod` where `id` > %1").arg(sampleMaxId)));
    QVERIFY(q.field(0).toInt() > sampleMaxId.toInt());

    // An empty local table gives the empty watermark: every row is pulled.
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("select * from `vzaumod` where `id` > \"\";"));
    q.open();
    QCOMPARE(QString::number(q.recordCount()), onProject(QStringLiteral("select count(*) from `vzaumod`")));

    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("select * from `info` where `id` > \"%1\"").arg(sampleMaxInfo));
    q.open();
    QCOMPARE(q.columnCount(), 4);
    QCOMPARE(QString::number(q.recordCount()),
             onProject(QStringLiteral("select count(*) from `info` where `id` > %1").arg(sampleMaxInfo)));
}

void TestProjectServer::accountSendsFeedback()
{
    QCOMPARE(onProject(QStringLiteral("select count(*) from `mail`")), QStringLiteral("0"));

    struct Message {
        QString date, gorod, special, text, dr;
    };
    const Message messages[] = {
        {QStringLiteral("2026-12-12"), QStringLiteral("Тверь, ГКБ №1"),
         QStringLiteral("клинический фармаколог"),
         QStringLiteral("Первая строка\r\nвторая: \"кавычки\", 'апострофы', C:\\путь и */ конец"),
         QStringLiteral("RTZ 2 (зима) pc-therapy")},
        {QStringLiteral("2026-01-31"), QString(), QStringLiteral("ВОП"), QString(),
         QStringLiteral("UTC (Unknown)")},
    };
    for (const Message& m : messages) {
        const QString insert =
            QStringLiteral("INSERT INTO `mail` (  `date_` , `gorod` , `special` , `text_` , `dr` )\n"
                           "VALUES ( \"%1\", \"%2\", \"%3\", \"%4\", \"%5\")")
                .arg(store::sqlText(m.date), store::sqlText(m.gorod), store::sqlText(m.special),
                     store::sqlText(m.text), store::sqlText(m.dr));
        QCOMPARE(attempt(*remote, insert), QString());
    }

    // The server numbers the rows itself and keeps every value exactly.
    Query q(*root);
    q.addLine(QStringLiteral("select * from `mail` order by 1"));
    q.open();
    QCOMPARE(q.recordCount(), 2);
    for (int i = 0; i < 2; ++i, q.next()) {
        QCOMPARE(q.field(0), QString::number(i + 1));
        QCOMPARE(q.field(1), messages[i].date);
        QCOMPARE(q.field(2), messages[i].gorod);
        QCOMPARE(q.field(3), messages[i].special);
        QCOMPARE(q.field(4), messages[i].text);
        QCOMPARE(q.field(5), messages[i].dr);
    }
}

void TestProjectServer::accountMayDoNothingElse_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update vzaumod") << QStringLiteral(
        "update `vzaumod` set `effect` = \"x\" where `id` = \"1\"");
    QTest::newRow("delete vzaumod") << QStringLiteral("delete from `vzaumod` where `id` = \"1\"");
    QTest::newRow("insert vzaumod") << QStringLiteral(
        "INSERT INTO `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`)\n"
        "VALUES ( \"100000\", \"А\", \"Б\", \"В\", \"\")");
    QTest::newRow("update info") << QStringLiteral("update `info` set `new` = \"0\"");
    QTest::newRow("insert info") << QStringLiteral("INSERT INTO `info` (  `new` , `date_` , `text_` )\n"
                                                   "VALUES ( \"1\", \"2026-12-12\", \"Новая версия\");");
    QTest::newRow("select mail") << QStringLiteral("select * from `mail`");
    QTest::newRow("update mail") << QStringLiteral("update `mail` set `text_` = \"\"");
    QTest::newRow("delete mail") << QStringLiteral("delete from `mail`");
    QTest::newRow("truncate mail") << QStringLiteral("truncate table `mail`");
    QTest::newRow("drop vzaumod") << QStringLiteral("drop table `vzaumod`");
    QTest::newRow("alter info") << QStringLiteral("alter table `info` add `x` int");
    QTest::newRow("create table") << QStringLiteral("create table `t` (`a` int)");
    QTest::newRow("other database") << QStringLiteral("select * from `adverse_l`.`vzaumod`");
    QTest::newRow("accounts") << QStringLiteral("select * from `mysql`.`user`");
}

void TestProjectServer::accountMayDoNothingElse()
{
    QFETCH(QString, statement);
    const QString before = fingerprint();
    const QString why = attempt(*remote, statement);
    QVERIFY2(why.contains(QLatin1String("denied"), Qt::CaseInsensitive),
             qPrintable(QStringLiteral("not refused as it should be: ") +
                        (why.isEmpty() ? QStringLiteral("succeeded") : why)));
    QCOMPARE(fingerprint(), before);
}

void TestProjectServer::demoHoldsTheSampleUnchanged()
{
    // A copy holding the sample pulls only what lies above it, so the rows
    // up to the sample's highest ids must be the sample's own.
    const QString rows = QStringLiteral("select concat(count(*), '/', sum(crc32(concat_ws('|', `id`, `mnn1`, "
                                        "`mnn2`, `effect`, `Поле4`)))) "
                                        "from `vzaumod` where `id` <= %1")
                             .arg(sampleMaxId);
    QCOMPARE(onProject(rows), scalar(*local, rows));
    const QString news =
        QStringLiteral("select concat(count(*), '/', sum(crc32(concat_ws('|', `id`, `date_`, "
                       "`text_`)))) from `info` where `id` <= %1")
            .arg(sampleMaxInfo);
    QCOMPARE(onProject(news), scalar(*local, news));
}

void TestProjectServer::demoInteractionsAboveTheSample()
{
    const QString above = QStringLiteral("`id` > %1 and %2").arg(sampleMaxId, interaction);

    // At least 30 further pairs, each counted once (the earlier order by name).
    QVERIFY2(
        onProject(QStringLiteral("select count(*) from `vzaumod` where %1 and `mnn1` < `mnn2`").arg(above))
                .toInt() >= 30,
        "fewer than 30 new interaction pairs");

    // Every new row has its mirror row with the same effect, also new.
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` a where %1 and not exists (select 1 from "
                                 "`vzaumod` b where b.`id` > %2 and b.`mnn1` = a.`mnn2` and b.`mnn2` = "
                                 "a.`mnn1` and binary b.`effect` = binary a.`effect`)")
                      .arg(above, sampleMaxId)),
        QStringLiteral("0"));

    // No pair is held twice, neither among the new rows nor beside a sample row.
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from (select 1 from `vzaumod` where %1 group by `mnn1`, "
                                 "`mnn2` having count(*) > 1) t")
                      .arg(interaction)),
        QStringLiteral("0"));
    QCOMPARE(onProject(QStringLiteral("select count(*) - count(distinct `id`) from `vzaumod`")),
             QStringLiteral("0"));

    // Names are plain: not empty, no blanks around them (a blank would keep
    // the pair from being found), not the marker.
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` where %1 and (`mnn1` = '' or `mnn2` = '' or "
                                 "char_length(`mnn1`) <> char_length(trim(`mnn1`)) or "
                                 "char_length(`mnn2`) <> char_length(trim(`mnn2`)) or `effect` = '')")
                      .arg(above)),
        QStringLiteral("0"));

    // New trade names and warnings point at medicines the table knows.
    const QString heldPair = QStringLiteral("b.`mnn2` <> '*' and b.`Поле4` <> '*'");
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` a where a.`id` > %1 and a.`mnn2` = '*' and "
                                 "not exists (select 1 from `vzaumod` b where b.`mnn1` = a.`Поле4` and %2)")
                      .arg(sampleMaxId, heldPair)),
        QStringLiteral("0"));
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` a where a.`id` > %1 and a.`Поле4` = '*' and "
                                 "not exists (select 1 from `vzaumod` b where b.`mnn1` = a.`mnn1` and %2)")
                      .arg(sampleMaxId, heldPair)),
        QStringLiteral("0"));
}

void TestProjectServer::demoTextsAreCp1251AndFit()
{
    // Every text column of the three tables is cp1251 ...
    QCOMPARE(
        onProject(QStringLiteral("select count(distinct table_name) from information_schema.columns where "
                                 "table_schema = 'kestrum_adverse' and table_name in ('vzaumod', 'info', "
                                 "'mail')")),
        QStringLiteral("3"));
    QCOMPARE(onProject(QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                                      "'kestrum_adverse' and character_set_name is not null and "
                                      "character_set_name <> 'cp1251'")),
             QStringLiteral("0"));
    // ... holds the code page's bytes ...
    QVERIFY(
        onProject(QStringLiteral("select count(*) from `vzaumod` where `id` > %1 and `mnn1` = 'Варфарин' and "
                                 "hex(`mnn1`) = 'C2E0F0F4E0F0E8ED'")
                      .arg(sampleMaxId))
            .toInt() > 0);
    // ... and the demo file holds nothing the code page lacks.
    QFile file(TestServer::sourceDir() + QStringLiteral("/server/demo-data.sql"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QCOMPARE(store::cp1251Repertoire(text), text);

    // Texts fit the 255 characters the program keeps.
    QCOMPARE(onProject(QStringLiteral(
                           "select count(*) from `vzaumod` where `id` > %1 and greatest(char_length(`mnn1`), "
                           "char_length(`mnn2`), char_length(`effect`), char_length(`Поле4`)) > 255")
                           .arg(sampleMaxId)),
             QStringLiteral("0"));
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `info` where `id` > %1 and char_length(`text_`) > 255")
                      .arg(sampleMaxInfo)),
        QStringLiteral("0"));
}

void TestProjectServer::demoNewsAboveTheSample()
{
    // Read as the synchronisation reads them.
    Query q(*remote);
    q.addLine(QStringLiteral("select * from `info` where `id` > \"%1\"").arg(sampleMaxInfo));
    q.open();
    QVERIFY(q.recordCount() > 0);
    const QString latestSample = scalar(*local, QStringLiteral("select max(`date_`) from `info`"));
    const QRegularExpression literal(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    int announcements = 0;
    for (; !q.eof(); q.next()) {
        QVERIFY2(literal.match(q.field(2)).hasMatch(), qPrintable(q.field(2)));
        QVERIFY2(q.field(2) > latestSample, "a new item is dated before the sample's news");
        QVERIFY(!q.field(3).isEmpty());
        if (q.field(3).contains(QStringLiteral("Новая версия")))
            ++announcements;
    }
    QCOMPARE(announcements, 1);
}

Run TestProjectServer::script(const QString& command, const QString& folder) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SELVARIN_PROJECT_PORT"), QString::number(scriptPort));
    environment.insert(QStringLiteral("SELVARIN_PROJECT_DIR"), folder.isEmpty() ? scriptFolder : folder);
    return runProcess(QStringLiteral("bash"),
                      {TestServer::sourceDir() + QStringLiteral("/scripts/project-server.sh"), command},
                      environment);
}

Run TestProjectServer::startScript()
{
    if (scriptRuns)
        return {0, QString()};
    const Run start = script(QStringLiteral("start"));
    scriptRuns = true;
    return start;
}

Run TestProjectServer::asRoot(const QString& sql, const QStringList& options) const
{
    // mariadb -h127.0.0.1 -P3318 --protocol=tcp -uroot kestrum_adverse -e '...'
    return runProcess(
        QStringLiteral("mariadb"),
        QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8mb4")} +
            options +
            QStringList{QStringLiteral("-h127.0.0.1"), QStringLiteral("-P%1").arg(scriptPort),
                        QStringLiteral("--protocol=tcp"), QStringLiteral("-uroot"),
                        QStringLiteral("kestrum_adverse"), QStringLiteral("-e"), sql});
}

Run TestProjectServer::onStoppedFolder(const QString& sql) const
{
    const QString work = scriptTemp.path() + QStringLiteral("/inspect");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work + QStringLiteral("/tmp")))
        return {-1, QStringLiteral("cannot create ") + work};
    const QString socket = work + QStringLiteral("/s.sock");
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(
        QStringLiteral("/usr/sbin/mariadbd"),
        {QStringLiteral("--no-defaults"), QStringLiteral("--user=") + currentUser(),
         QStringLiteral("--datadir=") + scriptFolder + QStringLiteral("/data"),
         QStringLiteral("--socket=") + socket, QStringLiteral("--skip-networking"),
         QStringLiteral("--skip-grant-tables"), QStringLiteral("--tmpdir=") + work + QStringLiteral("/tmp"),
         QStringLiteral("--pid-file=") + work + QStringLiteral("/pid"),
         QStringLiteral("--log-error=") + work + QStringLiteral("/err"),
         QStringLiteral("--lc-messages-dir=/usr/share/mysql"), QStringLiteral("--innodb-log-file-size=16M"),
         QStringLiteral("--innodb-buffer-pool-size=32M"), QStringLiteral("--performance-schema=OFF")});
    if (!server.waitForStarted(10000))
        return {-1, QStringLiteral("mariadbd did not start")};
    // UTF-8 whatever the locale: under the POSIX one the client would take
    // latin1, and comparisons with the grant tables would mix collations.
    const QStringList client{QStringLiteral("--no-defaults"),
                             QStringLiteral("--default-character-set=utf8mb4"),
                             QStringLiteral("--socket=") + socket,
                             QStringLiteral("-uroot"),
                             QStringLiteral("-N"),
                             QStringLiteral("-B"),
                             QStringLiteral("-r")};
    Run result{-1, QStringLiteral("the inspecting server did not answer within 60 s")};
    for (int tries = 0; tries < 600 && server.state() == QProcess::Running; ++tries) {
        if (runProcess(QStringLiteral("mariadb"),
                       client + QStringList{QStringLiteral("-e"), QStringLiteral("select 1")})
                .exitCode == 0) {
            result = runProcess(QStringLiteral("mariadb"), client, QProcessEnvironment::systemEnvironment(),
                                sql.toUtf8());
            break;
        }
        QThread::msleep(100);
    }
    server.terminate();
    if (!server.waitForFinished(60000)) {
        server.kill();
        server.waitForFinished(5000);
    }
    if (result.exitCode != 0) {
        QFile log(work + QStringLiteral("/err"));
        if (log.open(QIODevice::ReadOnly))
            result.output += QString::fromUtf8(log.readAll().right(2000));
    }
    return result;
}

void TestProjectServer::scriptMakesAFolder()
{
    QVERIFY(scriptTemp.isValid());
    scriptPort = TestServer::freePort();
    QVERIFY(scriptPort > 0);
    // Made in a folder whose name the option file could not hold unquoted.
    scriptFolder = scriptTemp.path() + QStringLiteral("/сервер #1 'демо'");
    const Run start = script(QStringLiteral("start"));
    scriptRuns = true;
    QVERIFY2(start.exitCode == 0, qPrintable(start.output));
    QVERIFY(QFileInfo::exists(scriptFolder + QStringLiteral("/data/kestrum_adverse/mail.frm")));

    // The README's query, as root without password.
    const Run mail = asRoot(QStringLiteral("select * from mail"));
    QVERIFY2(mail.exitCode == 0, qPrintable(mail.output));
    // And the program's account reads what a synchronisation pulls.
    const Run pull = runProcess(QStringLiteral("mariadb"),
                                {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"),
                                 QStringLiteral("-P%1").arg(scriptPort), QStringLiteral("--protocol=tcp"),
                                 QStringLiteral("-ukestrum_quellmar"), QStringLiteral("-p8094"),
                                 QStringLiteral("kestrum_adverse"), QStringLiteral("-N"),
                                 QStringLiteral("-e"), QStringLiteral("select count(*) > 0 from vzaumod")});
    QCOMPARE(pull.output.trimmed(), QStringLiteral("1"));
}

// A folder as an older version of the script left it: root (and root of the
// machine's host name) with every right and the grant option. Whatever such
// a root could have handed out on (FILE to a role and to PUBLIC) goes as well,
// and the program's account, whose password every copy carries, widened by
// hand on both its hosts, is brought back to exactly the rights of
// server/grants.sql.
void TestProjectServer::scriptLimitsAnOlderFolder()
{
    QVERIFY(scriptRuns);
    const Run stop = script(QStringLiteral("stop"));
    QVERIFY2(stop.exitCode == 0, qPrintable(stop.output));
    scriptRuns = false;

    const QString programGrants = QStringLiteral("FLUSH PRIVILEGES;\n"
                                                 "SHOW GRANTS FOR 'kestrum_quellmar'@'%';\n"
                                                 "SHOW GRANTS FOR 'kestrum_quellmar'@'localhost';\n");
    const Run before = onStoppedFolder(programGrants);
    QVERIFY2(before.exitCode == 0, qPrintable(before.output));
    QCOMPARE(grantLines(before.output).size(), 8);

    QString widen;
    for (const QString& host : {QStringLiteral("'%'"), QStringLiteral("'localhost'")}) {
        const QString account = QStringLiteral("'kestrum_quellmar'@") + host;
        widen += QStringLiteral("GRANT SUPER, PROCESS, FILE, RELOAD, SHUTDOWN, CREATE USER ON *.* TO %1 "
                                "WITH GRANT OPTION;\n"
                                "GRANT ALL PRIVILEGES ON `kestrum_adverse`.* TO %1;\n"
                                "GRANT SELECT ON `mysql`.* TO %1;\n"
                                "GRANT SELECT, UPDATE ON `mysql`.`global_priv` TO %1;\n"
                                "GRANT DELETE, UPDATE ON `kestrum_adverse`.`mail` TO %1;\n"
                                "GRANT UPDATE (`text_`) ON `kestrum_adverse`.`info` TO %1;\n"
                                "INSERT INTO mysql.proxies_priv VALUES (%2, 'kestrum_quellmar', 'localhost', "
                                "'root', 1, '', now());\n")
                     .arg(account, host);
    }
    const Run loosen = onStoppedFolder(
        QStringLiteral("FLUSH PRIVILEGES;\n"
                       "GRANT ALL PRIVILEGES ON *.* TO 'root'@'localhost', "
                       "'root'@'127.0.0.1', 'root'@'::1' WITH GRANT OPTION;\n"
                       "CREATE USER 'root'@'oldhost';\n"
                       "GRANT ALL PRIVILEGES ON *.* TO 'root'@'oldhost' WITH GRANT OPTION;\n"
                       "CREATE ROLE 'filer';\n"
                       "GRANT FILE ON *.* TO 'filer';\n"
                       "INSERT INTO mysql.roles_mapping VALUES ('%', 'kestrum_quellmar', 'filer', 'N');\n"
                       "GRANT FILE ON *.* TO PUBLIC;\n") +
        widen + QStringLiteral("SELECT count(*) FROM mysql.user WHERE File_priv = 'Y';\n"));
    QVERIFY2(loosen.exitCode == 0, qPrintable(loosen.output));
    QCOMPARE(loosen.output.trimmed(), QStringLiteral("8"));

    const Run start = script(QStringLiteral("start"));
    scriptRuns = true;
    QVERIFY2(start.exitCode == 0, qPrintable(start.output));
    const Run restop = script(QStringLiteral("stop"));
    scriptRuns = restop.exitCode != 0;
    QVERIFY2(restop.exitCode == 0, qPrintable(restop.output));

    // No account or role holds a global right (FILE, SUPER and the grant
    // option among them), root holds kestrum_adverse alone, and no table,
    // column or proxy rights are left but the program's account's own
    // (mariadb.sys keeps those the server gave it for the mysql.user view).
    const Run global = onStoppedFolder(QStringLiteral(
        "SELECT concat(user, '@', host) FROM mysql.global_priv WHERE json_value(priv, '$.access') <> 0;\n"
        "SELECT concat(user, '@', host, ' ', db) FROM mysql.db ORDER BY 1;\n"
        "SELECT concat(user, '@', host, ' ', db, '.', table_name) FROM mysql.tables_priv WHERE NOT (\n"
        "    (user = 'kestrum_quellmar' AND db = 'kestrum_adverse') OR (user = 'mariadb.sys' AND db = "
        "'mysql'));\n"
        "SELECT concat(user, '@', host, ' ', db, '.', table_name, '.', column_name) FROM "
        "mysql.columns_priv;\n"
        "SELECT concat(user, '@', host, ' proxy') FROM mysql.proxies_priv WHERE user = "
        "'kestrum_quellmar';\n"));
    QVERIFY2(global.exitCode == 0, qPrintable(global.output));
    QCOMPARE(global.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({QStringLiteral("root@127.0.0.1 kestrum_adverse"),
                          QStringLiteral("root@::1 kestrum_adverse"),
                          QStringLiteral("root@localhost kestrum_adverse")}));

    // The program's account, both hosts, has exactly its own rights again.
    const Run after = onStoppedFolder(programGrants);
    QVERIFY2(after.exitCode == 0, qPrintable(after.output));
    QCOMPARE(grantLines(after.output), grantLines(before.output));
}

// What root, admitted without password, tries in order to read or write
// files as the user who runs the server: refused, no file appears, nothing
// lands in the tables.
void TestProjectServer::scriptServerKeepsFilesAway_data()
{
    // %1 in a statement is the path (in the test's folder or in the
    // server's files/), quoted for SQL.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("written");
    QTest::newRow("into outfile elsewhere") << "select 'x' into outfile %1"
                                            << "denied"
                                            << "%TEMP/outfile" << true;
    QTest::newRow("into outfile in files/") << "select 'x' into outfile %1"
                                            << "denied"
                                            << "%FILES/outfile" << true;
    QTest::newRow("into dumpfile elsewhere") << "select 'x' into dumpfile %1"
                                             << "denied"
                                             << "%TEMP/dumpfile" << true;
    QTest::newRow("into dumpfile in files/") << "select 'x' into dumpfile %1"
                                             << "denied"
                                             << "%FILES/dumpfile" << true;
    QTest::newRow("load data infile") << "load data infile %1 into table mail"
                                      << "denied"
                                      << "%TEMP/secret" << false;
    QTest::newRow("load data local infile") << "load data local infile %1 into table mail"
                                            << "local infile"
                                            << "%TEMP/secret" << false;
    QTest::newRow("general log") << "set global general_log_file = %1; set global general_log = 1"
                                 << "denied"
                                 << "%TEMP/general.log" << true;
    QTest::newRow("FILE to the program's account") << "grant file on *.* to 'kestrum_quellmar'@'%'"
                                                   << "denied"
                                                   << "" << false;
    QTest::newRow("FILE to PUBLIC") << "grant file on *.* to PUBLIC"
                                    << "denied"
                                    << "" << false;
    QTest::newRow("FILE to root itself") << "grant file on *.* to 'root'@'127.0.0.1'"
                                         << "denied"
                                         << "" << false;
    QTest::newRow("a new account") << "create user 'other'@'%'"
                                   << "denied"
                                   << "" << false;
    QTest::newRow("the accounts' table")
        << "update mysql.global_priv set priv = '{\"access\":18446744073709551615}'"
        << "denied"
        << "" << false;
    QTest::newRow("plugin") << "install soname 'ha_connect'"
                            << "denied"
                            << "" << false;
}

void TestProjectServer::scriptServerKeepsFilesAway()
{
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    QFETCH(QString, path);
    QFETCH(bool, written);
    const Run up = startScript();
    QVERIFY2(up.exitCode == 0, qPrintable(up.output));
    path.replace(QLatin1String("%TEMP"), scriptTemp.path())
        .replace(QLatin1String("%FILES"), scriptFolder + QStringLiteral("/files"));
    if (statement.contains(QLatin1String("%1")))
        statement = statement.arg(sqlPath(path));
    QFile secret(scriptTemp.path() + QStringLiteral("/secret"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("1\tsecret\n");
    secret.close();

    const QString count = QStringLiteral("select count(*) from mail");
    const Run before = asRoot(count);
    QVERIFY2(before.exitCode == 0, qPrintable(before.output));
    const Run tried = asRoot(statement, {QStringLiteral("--local-infile=1")});
    QVERIFY2(tried.exitCode != 0 && tried.output.contains(refusal, Qt::CaseInsensitive),
             qPrintable(QStringLiteral("not refused as it should be: ") + tried.output));
    if (written)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(asRoot(count).output, before.output);
}

void TestProjectServer::scriptServerReadsNoFiles()
{
    const Run up = startScript();
    QVERIFY2(up.exitCode == 0, qPrintable(up.output));
    const QString inside = scriptFolder + QStringLiteral("/files/inside");
    QFile file(inside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("inside");
    file.close();
    const Run read = asRoot(QStringLiteral("select load_file(%1) is null, load_file(%2) is null, "
                                           "load_file('/etc/passwd') is null")
                                .arg(sqlPath(scriptFolder + QStringLiteral("/my.cnf")), sqlPath(inside)),
                            {QStringLiteral("-N")});
    QVERIFY2(read.exitCode == 0, qPrintable(read.output));
    QCOMPARE(read.output.trimmed(), QStringLiteral("1\t1\t1"));
    QVERIFY(file.remove());

    const Run settings = asRoot(QStringLiteral("select @@local_infile, @@secure_file_priv"),
                                {QStringLiteral("-N"), QStringLiteral("-r")});
    QVERIFY2(settings.exitCode == 0, qPrintable(settings.output));
    QCOMPARE(settings.output.trimmed(),
             QStringLiteral("0\t%1/files/").arg(QFileInfo(scriptFolder).canonicalFilePath()));
}

// root may do everything on kestrum_adverse, nothing else; the program's
// account has exactly the rights of server/grants.sql (as on the fixture).
void TestProjectServer::scriptServerAccounts()
{
    const Run up = startScript();
    QVERIFY2(up.exitCode == 0, qPrintable(up.output));
    const Run root = asRoot(QStringLiteral("show grants"), {QStringLiteral("-N")});
    QVERIFY2(root.exitCode == 0, qPrintable(root.output));
    QStringList rootLines = grantLines(root.output);
    rootLines.removeAll(QStringLiteral("GRANT PROXY ON ``@`%` TO `root`@`127.0.0.1` WITH GRANT OPTION"));
    QCOMPARE(rootLines,
             QStringList({QStringLiteral("GRANT ALL PRIVILEGES ON `kestrum_adverse`.* TO `root`@`127.0.0.1`"),
                          QStringLiteral("GRANT USAGE ON *.* TO `root`@`127.0.0.1`")}));

    const QStringList asProgram{QStringLiteral("--no-defaults"),
                                QStringLiteral("--protocol=tcp"),
                                QStringLiteral("-h127.0.0.1"),
                                QStringLiteral("-ukestrum_quellmar"),
                                QStringLiteral("-p8094"),
                                QStringLiteral("-N"),
                                QStringLiteral("-e"),
                                QStringLiteral("show grants")};
    const Run onScript = runProcess(QStringLiteral("mariadb"),
                                    asProgram + QStringList{QStringLiteral("-P%1").arg(scriptPort)});
    const Run onFixture = runProcess(QStringLiteral("mariadb"),
                                     asProgram + QStringList{QStringLiteral("-P%1").arg(project->port())});
    QVERIFY2(onScript.exitCode == 0, qPrintable(onScript.output));
    QVERIFY2(onFixture.exitCode == 0, qPrintable(onFixture.output));
    QCOMPARE(grantLines(onScript.output), grantLines(onFixture.output));
}

// The folder is moved from name to name and started there each time: the
// option file names it quoted. The last name makes the socket's path longer
// than a socket may be in bytes, though not in letters.
void TestProjectServer::scriptFolderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("hash") << QStringLiteral("demo #1");
    QTest::newRow("blanks at both ends") << QStringLiteral(" demo server ");
    QTest::newRow("quotes") << QStringLiteral("it's \"the\" demo");
    QTest::newRow("backslashes") << QStringLiteral("back\\slash\\");
    QTest::newRow("shell characters") << QStringLiteral("$HOME `id` ; & | = [x]");
    QTest::newRow("Cyrillic") << QStringLiteral("Демо-сервер проекта");
    QTest::newRow("long Cyrillic") << QString(40, QChar(0x0416));
}

void TestProjectServer::scriptFolderNames()
{
    QFETCH(QString, name);
    if (scriptRuns) {
        const Run stop = script(QStringLiteral("stop"));
        QVERIFY2(stop.exitCode == 0, qPrintable(stop.output));
        scriptRuns = false;
    }
    const QString folder = scriptTemp.path() + QLatin1Char('/') + name;
    QVERIFY2(QDir().rename(scriptFolder, folder), qPrintable(folder));
    scriptFolder = folder;

    const Run start = script(QStringLiteral("start"));
    scriptRuns = true;
    QVERIFY2(start.exitCode == 0, qPrintable(start.output));
    const Run status = script(QStringLiteral("status"));
    QVERIFY2(status.exitCode == 0 && status.output.contains(folder), qPrintable(status.output));

    const Run settings = asRoot(QStringLiteral("select @@secure_file_priv, count(*) > 0 from vzaumod"),
                                {QStringLiteral("-N"), QStringLiteral("-r")});
    QVERIFY2(settings.exitCode == 0, qPrintable(settings.output));
    QCOMPARE(settings.output.trimmed(),
             QStringLiteral("%1/files/\t1").arg(QFileInfo(folder).canonicalFilePath()));
    QVERIFY(QFile::exists(folder + QStringLiteral("/mariadbd.err")));

    const Run stop = script(QStringLiteral("stop"));
    scriptRuns = stop.exitCode != 0;
    QVERIFY2(stop.exitCode == 0, qPrintable(stop.output));
    QVERIFY(!TestServer::portAnswers(scriptPort));
}

void TestProjectServer::scriptRefusesALineBreak()
{
    const QString folder = scriptTemp.path() + QStringLiteral("/line\nbreak");
    const Run start = script(QStringLiteral("start"), folder);
    if (start.exitCode == 0)
        script(QStringLiteral("stop"), folder);
    QVERIFY(start.exitCode != 0);
    QVERIFY2(start.output.contains(QLatin1String("line break")), qPrintable(start.output));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!TestServer::portAnswers(scriptPort));
}

QTEST_GUILESS_MAIN(TestProjectServer)
#include "tst_projectserver.moc"
