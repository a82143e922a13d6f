// The synchronisation run against two real servers: the local one and a
// stand-in for the project's server with the program's own rights there.
#include "Recorder.h"
#include "Rows.h"
#include "exchange/core/Synchronisation.h"
#include "store/Settings.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "support/ProjectServer.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>

using Result = exchange::Synchronisation::Result;

using namespace syncLog;

namespace
{
// Logged when a remote query of the pull fails. In the case where the project's interaction table
// is missing it comes just before the general failure message.
const QString syncError = QStringLiteral("error: Возникла ошибка синхронизации. повторите попытку позднее.");
// Logged by every failed run in these cases, right before closeProgress. A run that fails before
// counting logs it directly after show, with no maximum.
const QString failure = QStringLiteral(
    "error: Немозможно выполнить синхронизацию! Возможно у вас проблемы и интернетом. Если ошибка будет "
    "повторяться, обратитесь к разработчикам (support@selvarin.example.org).");
// Logged after the counts message when an item about a new version is new locally after the run.
const QString newVersionBox =
    QStringLiteral("information: На сайте https://selvarin.example.org/  доступна новая версия программы!");

// INSERT of interaction rows first..last (as root), texts derived from the id.
QString interactionRows(int first, int last)
{
    // Builds one multi-row INSERT whose texts depend only on the id. The same range therefore
    // gives identical rows on both servers, so whole rows can be compared. For example, (4, 5)
    // gives "(4, 'Препарат 4', …, ''),(5, 'Препарат 5', …, '')" followed by ';'.
    QStringList values;
    for (int id = first; id <= last; ++id)
        values << QStringLiteral("(%1, 'Препарат %1', 'Партнёр %1', 'Эффект %1', '')").arg(id);
    return QStringLiteral("INSERT INTO vzaumod VALUES ") + values.join(QLatin1Char(',')) + QLatin1Char(';');
}

// Ids of a table as text in ascending order, ready to compare with range(). The ordering is the
// server's own, so on a text id column it is the server's text order.
QStringList ids(store::Connection& connection, const QString& table)
{
    QStringList out;
    for (const QStringList& row :
         rowsOf(connection, QStringLiteral("select id from `%1` order by id").arg(table)))
        out << row.value(0);
    return out;
}

// Inclusive list of decimal strings. For example, (10, 12) gives {"10", "11", "12"}, and first >
// last gives an empty list.
QStringList range(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString::number(i);
    return out;
}

// Whole rows in id order, so the local and project tables can be compared row for row.
const QString allRows = QStringLiteral("select * from `vzaumod` order by id");
// The client sessions of a server, each by its id.
const QString sessions =
    QStringLiteral("select id from information_schema.processlist where command <> 'Daemon' order by id");

// The session id of the watcher connection itself. The wait for the child's session skips it,
// since the watcher is not in the list taken before the child started.
QString watcherId(store::Connection& connection)
{
    return rowsOf(connection, QStringLiteral("select connection_id()")).value(0).value(0);
}

// The test binary run as the program that is killed: one synchronisation run
// against the servers named in SELVARIN_SYNC_CHILD ("localPort:projectPort").
const char* const childVariable = "SELVARIN_SYNC_CHILD";

// Runs in the spawned copy of the test binary. It builds both connections from the ports in the
// variable: "3307:3308" gives local port 3307 and project port 3308, and a missing part parses as
// 0. It answers yes to the question and exits with 0 only when the run succeeds.
int childRun(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList ports = qEnvironmentVariable(childVariable).split(QLatin1Char(':'));
    store::ConnectionSettings localSettings;
    localSettings.host = QStringLiteral("127.0.0.1");
    localSettings.port = ports.value(0).toInt();
    localSettings.database = QStringLiteral("adverse_l");
    localSettings.user = QStringLiteral("root");
    store::ConnectionSettings remoteSettings;
    remoteSettings.host = QStringLiteral("127.0.0.1");
    remoteSettings.port = ports.value(1).toInt();
    remoteSettings.database = ProjectServer::database();
    remoteSettings.user = ProjectServer::user();
    remoteSettings.password = ProjectServer::password();
    store::Connection local(localSettings);
    store::Connection remote(remoteSettings);
    store::Query localQuery(local);
    store::Query remoteQuery(remote);
    store::Table table(local, store::vzaumod::appendTable());
    Recorder user;
    // Without a yes answer the run would stop at the question and never reach the pull that is to
    // be killed.
    user.answers << true;
    exchange::Synchronisation sync(localQuery, remoteQuery, table, user, user);
    return sync.run() == Result::Succeeded ? 0 : 1;
}
} // namespace

// Qt Test runs each private slot as a case and calls init() before each one. The servers and the
// two long-lived connections are set up once in initTestCase() and shared by all cases.
class TestSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void declined();
    void run_data();
    void run();
    void pulledValuesExact();
    void longTextsCut();
    void news_data();
    void news();
    void newVersion_data();
    void newVersion();
    void failures_data();
    void failures();
    void silentServerTimesOut();
    void pushedOnlyWhatTheServerCommitted();
    void runsAgainAfterTheConnectionWasLost();
    void newsWithoutDate();
    void failedNewsStepLeavesNothing();
    void newsKeepTheProjectsNumbering();
    void countsMessageText();
    void manyRowsExact();
    void changesDuringThePull_data();
    void changesDuringThePull();
    void groupFailures_data();
    void groupFailures();
    void killedAnywhereLosesNothing_data();
    void killedAnywhereLosesNothing();

private:
    // Each call opens a new remote connection from the given settings, while the local side always
    // goes over the shared localConn.
    Result sync(Recorder& user, const store::ConnectionSettings& remote);
    // Uses the project settings with the program's own rights, not root.
    Result sync(Recorder& user) { return sync(user, project->settings()); }

    // The program's own server, cleared before each case.
    std::unique_ptr<TestServer> local;
    // The project's server, with its schema and rights rebuilt before each case.
    std::unique_ptr<ProjectServer> project;
    // Shared local connection used for setup, for the runs and for reading results.
    std::unique_ptr<store::Connection> localConn;
    // Root connection to the project server. Reading with it shows what actually arrived there,
    // independent of the program's rights.
    std::unique_ptr<store::Connection> projectRoot;
};

// The local server is brought up first, then the project server. Connections are opened only once
// both are available.
void TestSync::initTestCase()
{
    local = std::make_unique<TestServer>();
    REQUIRE_SERVER(*local);
    project = std::make_unique<ProjectServer>();
    REQUIRE_SERVER(*project);
    localConn = std::make_unique<store::Connection>(local->settings());
    projectRoot = std::make_unique<store::Connection>(project->rootSettings());
}

// Each case starts from an empty local side and a freshly created project schema. Cases that alter
// or drop project tables (columns, keys, revoked INSERT) therefore cannot leak into the next case.
void TestSync::init()
{
    local->clearTables();
    // Some cases change the project's tables: start each from its schema and rights.
    const QString src = TestServer::sourceDir();
    // run() and runFile() return an empty string on success and the server's error text otherwise,
    // so comparing with QString() both checks the step and shows the error.
    QCOMPARE(project->run(QStringLiteral("DROP TABLE IF EXISTS `vzaumod`, `info`, `mail`;")), QString());
    QCOMPARE(project->server().runFile(src + QStringLiteral("/server/schema.sql"), QStringLiteral("mysql")),
             QString());
    QCOMPARE(project->server().runFile(src + QStringLiteral("/server/grants.sql"), QStringLiteral("mysql")),
             QString());
    // The root session's tables were dropped and recreated. Closing it means the next query runs
    // on a new session, which is also how the watcher is reused later in this file.
    projectRoot->close();
}

// Connections are released before the servers they talk to.
void TestSync::cleanupTestCase()
{
    projectRoot.reset();
    localConn.reset();
    project.reset();
    local.reset();
}

// The recorder is passed for both roles of Synchronisation. Questions, messages and progress calls
// therefore land in one log in the order they happened.
Result TestSync::sync(Recorder& user, const store::ConnectionSettings& remoteSettings)
{
    store::Connection remote(remoteSettings);
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    store::Table table(*localConn, store::vzaumod::appendTable());
    exchange::Synchronisation run(localQuery, remoteQuery, table, user, user);
    return run.run();
}

// Answering no ends the run as Declined after the question alone: no progress is shown and nothing
// is pulled, even though three rows wait on the project.
void TestSync::declined()
{
    QCOMPARE(project->run(interactionRows(1, 3)), QString());
    Recorder user;
    user.answers << false;
    QCOMPARE(sync(user), Result::Declined);
    QCOMPARE(user.log, QStringList{question});
    QCOMPARE(countOf(*localConn, QStringLiteral("vzaumod")), 0);
}

// queued is the number of mail rows waiting locally to be pushed, and pulled is the number of
// interaction rows expected to arrive.
void TestSync::run_data()
{
    QTest::addColumn<QString>("localSql");
    QTest::addColumn<QString>("remoteSql");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("pulled");
    QTest::addColumn<QStringList>("localIds");

    QTest::newRow("nothing new on either side")
        << interactionRows(1, 3) << interactionRows(1, 3) << 0 << 0 << range(1, 3);
    QTest::newRow("empty local table: every remote row")
        << QString() << interactionRows(1, 5) << 0 << 5 << range(1, 5);
    // The local maximum id is 10, so only 11 and 12 are pulled (two rows). Rows 4 to 9 never
    // arrive: the pull asks only for ids above the local maximum, not for gaps.
    QTest::newRow("only rows above the watermark")
        << interactionRows(1, 3) + interactionRows(10, 10) << interactionRows(1, 12) << 0 << 2
        << range(1, 3) + range(10, 12);
    QTest::newRow("queue pushed, nothing pulled")
        << interactionRows(1, 2) << interactionRows(1, 2) << 3 << 0 << range(1, 2);
    QTest::newRow("pulled and pushed") << QString() << interactionRows(7, 9) << 2 << 3 << range(7, 9);
}

// After a successful run the expected log is question, show, the maximum (the pulled count), then
// the counts message. The progress bar advances exactly once per pulled row.
void TestSync::run()
{
    QFETCH(QString, localSql);
    QFETCH(QString, remoteSql);
    QFETCH(int, queued);
    QFETCH(int, pulled);
    if (!localSql.isEmpty())
        QCOMPARE(local->run(localSql), QString());
    QCOMPARE(project->run(remoteSql), QString());
    // The day is a single digit pasted after "0", so the dates stay valid only for up to nine
    // queued mails.
    for (int i = 1; i <= queued; ++i)
        QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod, special, text_, dr) VALUES "
                                           "('2026-11-0%1', 'Город %1', 'ВОП', 'Письмо %1', 'MSK PC');")
                                .arg(i)),
                 QString());

    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    QCOMPARE(user.log,
             (QStringList{question, show, QStringLiteral("maximum %1").arg(pulled), counts(pulled, queued)}));
    QCOMPARE(user.advanced, pulled);
    QTEST(ids(*localConn, QStringLiteral("vzaumod")), "localIds");
    // The queue is empty after success, and the project holds exactly the queued rows. The first
    // pushed row is then checked column for column.
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    QCOMPARE(rowsOf(*projectRoot, QStringLiteral("select date_, text_ from `mail` order by id")).size(),
             queued);
    if (queued > 0)
        QCOMPARE(rowsOf(*projectRoot,
                        QStringLiteral("select date_, gorod, special, text_, dr from `mail` order by id"))
                     .first(),
                 (QStringList{QStringLiteral("2026-11-01"), QStringLiteral("Город 1"), QStringLiteral("ВОП"),
                              QStringLiteral("Письмо 1"), QStringLiteral("MSK PC")}));
}

// Values full of quotes, backslashes, comment markers, SQL text and empty strings must arrive
// unchanged. The whole local table must equal the project's.
void TestSync::pulledValuesExact()
{
    QCOMPARE(project->run(
                 QStringLiteral("INSERT INTO vzaumod VALUES "
                                "(5, 'Кислота \"особая\"', 'O''Брайен \\\\ путь', '*/ конец; -- ещё', ''),"
                                "(6, 'Аспирин', '*', '', 'Ацетилсалициловая кислота'),"
                                "(7, '\\\\', '\\\\\\'', '\"); DROP TABLE `vzaumod`; --', '*'),"
                                "(8, '', '', '', '');")),
             QString());
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    const QString all = QStringLiteral("select * from `vzaumod` order by id");
    QCOMPARE(rowsOf(*localConn, all), rowsOf(*projectRoot, all));
    QCOMPARE(rowsOf(*localConn, all).value(0).value(2), QStringLiteral("O'Брайен \\ путь"));
}

// The cut is made in characters, not bytes. The 257-character name (254 Ж plus "XYZ") keeps its
// first 255 characters, ending in "XY". The value of exactly 255 Cyrillic characters stays whole.
void TestSync::longTextsCut()
{
    // A project table with wider columns: the table object keeps the first 255 characters.
    QCOMPARE(project->run(QStringLiteral("ALTER TABLE vzaumod MODIFY mnn1 TEXT, MODIFY effect TEXT;")),
             QString());
    const QString longName = QString(254, QChar(0x0416)) + QStringLiteral("XYZ");
    const QString exact = QString(255, QChar(0x0431));
    QCOMPARE(project->run(
                 QStringLiteral("INSERT INTO vzaumod VALUES (1, '%1', 'Б', '%2', '');").arg(longName, exact)),
             QString());
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    const QStringList row = rowsOf(*localConn, QStringLiteral("select mnn1, effect from `vzaumod`")).value(0);
    QCOMPARE(row.value(0), longName.left(255));
    QCOMPARE(row.value(1), exact);
}

// expected holds the local info rows as id, new flag, date and text after the run.
void TestSync::news_data()
{
    QTest::addColumn<QString>("remoteDateType");
    QTest::addColumn<QString>("localSql");
    QTest::addColumn<QStringList>("remoteDates");
    QTest::addColumn<QList<QStringList>>("expected"); // id, new, date_, text_ of the local rows

    const QString twoLocal =
        QStringLiteral("INSERT INTO info (new, date_, text_) VALUES "
                       "('0', '2004-01-01', 'Старая 1'), ('1', '2004-02-01', 'Старая 2');");
    // The two local items from twoLocal keep their ids, flags and texts.
    const QList<QStringList> old = {
        {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2004-01-01"), QStringLiteral("Старая 1")},
        {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("2004-02-01"), QStringLiteral("Старая 2")}};
    const QStringList iso = {QStringLiteral("2005-03-25"), QStringLiteral("2004-12-01"),
                             QStringLiteral("2006-07-15")};
    // Builds the pulled rows with local ids counted from firstLocal and text numbers from
    // firstRemote. Each has the new flag "1", although the project inserts them with '0'.
    const auto pulled = [](int firstLocal, const QStringList& dates, int firstRemote) {
        QList<QStringList> out;
        for (int i = 0; i < dates.size(); ++i)
            out << QStringList{QString::number(firstLocal + i), QStringLiteral("1"), dates.at(i),
                               QStringLiteral("Новость %1").arg(firstRemote + i)};
        return out;
    };

    QTest::newRow("empty local table: watermark 0, all three")
        << QStringLiteral("DATE") << QString() << iso << pulled(1, iso, 1);
    // The local maximum id is 2, so of the project's items 1 to 3 only the third is pulled. It is
    // stored as id 3 with date 2006-07-15 and text "Новость 3".
    QTest::newRow("above the local numbering")
        << QStringLiteral("DATE") << twoLocal << iso << old + pulled(3, iso.mid(2), 3);
    // Text dates in day.month.year form on the project side must arrive as ISO dates. For example,
    // "25.03.2005" becomes 2005-03-25, and a text already in ISO form stays as it is.
    QTest::newRow("display dates on the project's side become literals")
        << QStringLiteral("VARCHAR(20)") << QString()
        << QStringList{QStringLiteral("25.03.2005"), QStringLiteral("01.12.2004"),
                       QStringLiteral("2006-07-15")}
        << pulled(1, iso, 1);
}

void TestSync::news()
{
    QFETCH(QString, remoteDateType);
    QFETCH(QString, localSql);
    QFETCH(QStringList, remoteDates);
    // The local server numbers the pulled items: start it from 1.
    QCOMPARE(local->run(QStringLiteral("TRUNCATE TABLE info;")), QString());
    // The project's date column takes the type chosen by the row. Inserting the items one by one
    // numbers them 1, 2, 3 in the order of remoteDates.
    QCOMPARE(project->run(QStringLiteral("ALTER TABLE info MODIFY date_ %1 NULL;").arg(remoteDateType)),
             QString());
    for (int i = 0; i < remoteDates.size(); ++i)
        QCOMPARE(project->run(
                     QStringLiteral("INSERT INTO info (new, date_, text_) VALUES ('0', '%1', 'Новость %2');")
                         .arg(remoteDates.at(i))
                         .arg(i + 1)),
                 QString());
    if (!localSql.isEmpty())
        QCOMPARE(local->run(localSql), QString());

    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    QTEST(rowsOf(*localConn, QStringLiteral("select id, new, date_, text_ from `info` order by id")),
          "expected");
}

// Each case decides whether the new-version box follows the counts message. What counts is an item
// whose text tells of a new version and that is new locally after the run, whether it was pulled
// now or left unread by an earlier run.
void TestSync::newVersion_data()
{
    QTest::addColumn<QString>("localSql");
    QTest::addColumn<QString>("remoteSql");
    QTest::addColumn<bool>("announced");

    QTest::newRow("pulled item announces it")
        << QString()
        << QStringLiteral("INSERT INTO info (date_, text_) VALUES ('2026-12-01', 'Вышла Новая версия 1.1');")
        << true;
    QTest::newRow("unread item of an earlier run announces it again")
        << QStringLiteral(
               "INSERT INTO info (new, date_, text_) VALUES ('1', '2026-12-01', 'Новая версия 1.1');")
        << QString() << true;
    QTest::newRow("an item already shown does not")
        << QStringLiteral(
               "INSERT INTO info (new, date_, text_) VALUES ('0', '2026-12-01', 'Новая версия 1.1');")
        << QString() << false;
    QTest::newRow("ordinary news do not")
        << QString()
        << QStringLiteral("INSERT INTO info (date_, text_) VALUES ('2026-12-01', 'Новые данные');") << false;
}

// No interaction rows wait, so the log always shows "maximum 0" and counts(0, 0). Only the box
// after them varies.
void TestSync::newVersion()
{
    QFETCH(QString, localSql);
    QFETCH(QString, remoteSql);
    QFETCH(bool, announced);
    if (!localSql.isEmpty())
        QCOMPARE(local->run(localSql), QString());
    if (!remoteSql.isEmpty())
        QCOMPARE(project->run(remoteSql), QString());
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    QStringList expected = {question, show, QStringLiteral("maximum 0"), counts(0, 0)};
    if (announced)
        expected << newVersionBox;
    QCOMPARE(user.log, expected);
}

// failures() sets up local rows 1 to 3 with two queued mails, and project rows 1 to 3 with one
// news item. The cases below show the run's order of pull, push, news, and what each failing step
// leaves behind.
void TestSync::failures_data()
{
    QTest::addColumn<QString>("remoteSql");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("localIds");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("news");

    const QStringList before = range(1, 3);
    QTest::newRow("server down: only the failure, nothing changed")
        << QString() << true << QStringList{question, show, failure, closeProgress} << before << 2 << 0;
    QTest::newRow("remote interaction table missing: both messages")
        << QStringLiteral("DROP TABLE vzaumod;") << false
        << QStringList{question, show, syncError, failure, closeProgress} << before << 2 << 0;
    // With the key dropped, the project holds 4, 5, 5, 6, so four rows are counted above 3. Rows 4
    // and the first 5 stay locally, and the second 5 stops the run before the push, so both mails
    // stay queued.
    QTest::newRow("duplicate id: rows before it stay")
        << QStringLiteral("ALTER TABLE vzaumod DROP PRIMARY KEY;") + interactionRows(4, 5) +
               interactionRows(5, 6)
        << false << QStringList{question, show, QStringLiteral("maximum 4"), failure, closeProgress}
        << range(1, 5) << 2 << 0;
    // Three rows (4, '5x' and '6') are counted. Only row 4 stays; '5x' stops the run, so '6' is
    // never stored.
    QTest::newRow("id that is no integer: rows before it stay")
        << QStringLiteral("ALTER TABLE vzaumod MODIFY id VARCHAR(10) NOT NULL;") + interactionRows(4, 4) +
               QStringLiteral(
                   "INSERT INTO vzaumod VALUES ('5x', 'А', 'Б', 'В', ''), ('6', 'А', 'Б', 'В', '');")
        << false << QStringList{question, show, QStringLiteral("maximum 3"), failure, closeProgress}
        << range(1, 4) << 2 << 0;
    // Both rows are pulled before the push is refused. The pulled rows stay, the queue is kept,
    // and the news step is not reached.
    QTest::newRow("push refused: pulled rows stay, queue kept")
        << interactionRows(4, 5) + QStringLiteral("REVOKE INSERT ON kestrum_adverse.mail FROM "
                                                  "'kestrum_quellmar'@'%', 'kestrum_quellmar'@'localhost';")
        << false << QStringList{question, show, QStringLiteral("maximum 2"), failure, closeProgress}
        << range(1, 5) << 2 << 0;
    // Row 4 and the push both succeed before the news query fails. The queue is therefore already
    // empty while no news item arrives.
    QTest::newRow("news query refused: queue already sent")
        << interactionRows(4, 4) + QStringLiteral("DROP TABLE info;") << false
        << QStringList{question, show, QStringLiteral("maximum 1"), failure, closeProgress} << range(1, 4)
        << 0 << 0;
}

// Every case must fail, and QTEST checks the log, the held ids, the queue and the news against the
// row's columns.
void TestSync::failures()
{
    QFETCH(QString, remoteSql);
    QFETCH(bool, serverDown);
    QCOMPARE(local->run(interactionRows(1, 3) +
                        QStringLiteral("INSERT INTO mail (date_, gorod) VALUES ('2026-01-01', 'А'), "
                                       "('2026-01-02', 'Б');")),
             QString());
    QCOMPARE(project->run(interactionRows(1, 3) +
                          QStringLiteral("INSERT INTO info (date_, text_) VALUES ('2026-01-01', 'Н');")),
             QString());
    if (!remoteSql.isEmpty())
        QCOMPARE(project->run(remoteSql), QString());
    store::ConnectionSettings remote = project->settings();
    if (serverDown)
        remote.port = TestServer::freePort();

    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user, remote), Result::Failed);
    QTEST(user.log, "log");
    QTEST(ids(*localConn, QStringLiteral("vzaumod")), "localIds");
    QTEST(countOf(*localConn, QStringLiteral("mail")), "queued");
    QTEST(countOf(*localConn, QStringLiteral("info")), "news");
}

// Short timeouts on the test connection make the run fail quickly instead of waiting. The log must
// match that of a server that is down.
void TestSync::silentServerTimesOut()
{
    // Accepts connections and never says a word, like a network that has gone quiet.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    store::ConnectionSettings remote = project->settings();
    remote.port = silent.serverPort();
    remote.connectTimeout = 2;
    remote.readTimeout = 2;
    remote.writeTimeout = 2;
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user, remote), Result::Failed);
    QCOMPARE(user.log, (QStringList{question, show, failure, closeProgress}));

    // The settings the program itself uses must keep the connect timeout of 15 and the read and
    // write timeouts of 60.
    const store::ConnectionSettings real = store::remoteSettings();
    QCOMPARE(real.connectTimeout, 15);
    QCOMPARE(real.readTimeout, 60);
    QCOMPARE(real.writeTimeout, 60);
}

// The project server here starts with autocommit off. Pushed rows are visible from a new root
// session only if the push committed them, and the local queue must be emptied only after that.
void TestSync::pushedOnlyWhatTheServerCommitted()
{
    ProjectServer manual(ProjectServer::Content::Empty, {QStringLiteral("autocommit=0")});
    REQUIRE_SERVER(manual);
    QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod) VALUES ('2026-01-01', 'А'), "
                                       "('2026-01-02', 'Б');")),
             QString());
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user, manual.settings()), Result::Succeeded);
    QCOMPARE(user.log.last(), counts(0, 2));
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    store::Connection fresh(manual.rootSettings());
    QCOMPARE(rowsOf(fresh, QStringLiteral("select gorod from `mail` order by id")),
             (QList<QStringList>{{QStringLiteral("А")}, {QStringLiteral("Б")}}));
}

// The same Connection and Query objects serve both runs. The second run must work on a connection
// whose server went away, pulling rows 3 and 4 and pushing the second mail.
void TestSync::runsAgainAfterTheConnectionWasLost()
{
    // One remote connection for the whole program run; the project server
    // restarts between two synchronisations.
    store::Connection remote(project->settings());
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    store::Table table(*localConn, store::vzaumod::appendTable());
    const auto run = [&] {
        Recorder user;
        user.answers << true;
        exchange::Synchronisation sync(localQuery, remoteQuery, table, user, user);
        return sync.run();
    };
    QCOMPARE(project->run(interactionRows(1, 2)), QString());
    QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod) VALUES ('2026-01-01', 'А');")),
             QString());
    QCOMPARE(run(), Result::Succeeded);

    QCOMPARE(project->restart(), QString());
    // Waits up to 15 seconds until the connection itself reports the loss, so the second run
    // really starts on a lost connection.
    QTRY_VERIFY_WITH_TIMEOUT(remote.lost(), 15000);
    QCOMPARE(project->run(interactionRows(3, 4)), QString());
    QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod) VALUES ('2026-01-02', 'Б');")),
             QString());
    QCOMPARE(run(), Result::Succeeded);

    QCOMPARE(ids(*localConn, QStringLiteral("vzaumod")), range(1, 4));
    QCOMPARE(rowsOf(*projectRoot, QStringLiteral("select gorod from `mail` order by id")),
             (QList<QStringList>{{QStringLiteral("А")}, {QStringLiteral("Б")}}));
}

// Item 1 keeps its date. Items 2 (NULL) and 3 (zero date) arrive with a NULL date, and all three
// are marked new.
void TestSync::newsWithoutDate()
{
    // The strict local server refuses an empty date text: an item without a
    // date (NULL, or a zero date from a lax server) arrives without one.
    QCOMPARE(local->run(QStringLiteral("TRUNCATE TABLE info;")), QString());
    QCOMPARE(project->run(
                 QStringLiteral("INSERT INTO info (id, date_, text_) VALUES (1, '2005-03-25', 'С датой'), "
                                "(2, NULL, 'Без даты'), (3, '0000-00-00', 'Нулевая дата');")),
             QString());
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    QCOMPARE(rowsOf(*localConn,
                    QStringLiteral("select id, new, date_ is null, date_, text_ from `info` order by id")),
             (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                                  QStringLiteral("2005-03-25"), QStringLiteral("С датой")},
                                 {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"), QString(),
                                  QStringLiteral("Без даты")},
                                 {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("1"), QString(),
                                  QStringLiteral("Нулевая дата")}}));
}

// A 70000-character text does not fit the local column, so the news step fails with a warning that
// the test expects. Nothing of the interaction step is counted, because no interaction rows wait.
void TestSync::failedNewsStepLeavesNothing()
{
    // The second of three items is longer than the local column holds: the
    // run fails at the news step, and none of the three stays behind to be
    // stored again by the next run.
    QCOMPARE(local->run(QStringLiteral("TRUNCATE TABLE info;")), QString());
    QCOMPARE(
        project->run(QStringLiteral("ALTER TABLE info MODIFY text_ MEDIUMTEXT NULL;"
                                    "INSERT INTO info (id, date_, text_) VALUES (1, '2026-01-01', 'Первая'), "
                                    "(2, '2026-01-02', REPEAT('я', 70000)), (3, '2026-01-03', 'Третья');")),
        QString());
    Recorder user;
    user.answers << true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^the synchronisation failed: Data too long for column 'text_'")));
    QCOMPARE(sync(user), Result::Failed);
    QCOMPARE(user.log, (QStringList{question, show, QStringLiteral("maximum 0"), failure, closeProgress}));
    QCOMPARE(countOf(*localConn, QStringLiteral("info")), 0);

    // Once item 2 fits, two further runs must leave each item exactly once: the first stores all
    // three, and the second finds nothing new.
    QCOMPARE(project->run(QStringLiteral("UPDATE info SET text_ = 'Вторая' WHERE id = 2;")), QString());
    for (int run = 0; run < 2; ++run) {
        Recorder again;
        again.answers << true;
        QCOMPARE(sync(again), Result::Succeeded);
    }
    QCOMPARE(rowsOf(*localConn, QStringLiteral("select id, text_ from `info` order by id")),
             (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("Первая")},
                                 {QStringLiteral("2"), QStringLiteral("Вторая")},
                                 {QStringLiteral("3"), QStringLiteral("Третья")}}));
}

// The local table holds item 1. The project's items 5 and 9 must keep their ids, so the second run
// adds nothing and the third adds only item 12, all marked new while the local item keeps its flag
// "0".
void TestSync::newsKeepTheProjectsNumbering()
{
    // The project's numbering has gaps (items taken back) and starts above
    // the local one: kept as it is, the next run asks only for what is new.
    QCOMPARE(local->run(QStringLiteral("TRUNCATE TABLE info; INSERT INTO info (new, date_, text_) VALUES "
                                       "('0', '2004-01-01', 'Своя');")),
             QString());
    QCOMPARE(
        project->run(QStringLiteral("INSERT INTO info (id, date_, text_) VALUES (1, '2004-01-01', 'Своя'), "
                                    "(5, '2026-01-05', 'Пятая'), (9, '2026-01-09', 'Девятая');")),
        QString());
    const auto run = [this] {
        Recorder user;
        user.answers << true;
        return sync(user);
    };
    QCOMPARE(run(), Result::Succeeded);
    QCOMPARE(run(), Result::Succeeded);
    QCOMPARE(ids(*localConn, QStringLiteral("info")), (QStringList{"1", "5", "9"}));
    QCOMPARE(project->run(
                 QStringLiteral("INSERT INTO info (id, date_, text_) VALUES (12, '2026-01-12', 'Новая');")),
             QString());
    QCOMPARE(run(), Result::Succeeded);
    QCOMPARE(rowsOf(*localConn, QStringLiteral("select id, new, text_ from `info` order by id")),
             (QList<QStringList>{
                 {"1", "0", "Своя"}, {"5", "1", "Пятая"}, {"9", "1", "Девятая"}, {"12", "1", "Новая"}}));
}

// The counts text is compared in full. The two extra checks pin the first letter of the word after
// "Послано 3": it is the Latin c (code 0x63), not the Cyrillic letter that looks the same.
void TestSync::countsMessageText()
{
    const QString text = exchange::Synchronisation::countsMessage(12, 3);
    QCOMPARE(text, QStringLiteral("Синхронизация выполнена успешно.Загружено 12 новых сигнатур. Послано 3 "
                                  "\x63ообщений разработчикам. Перегрузите программу"));
    QVERIFY(text.contains(QStringLiteral(" cообщений")));
    QCOMPARE(text.at(text.indexOf(QStringLiteral("ообщений")) - 1), QLatin1Char('c'));
}

// Local rows 1 and 2 stay and 2343 rows are pulled, each advancing the bar once. Row 1700 carries
// a 300-character effect, which arrives cut to 255 characters.
void TestSync::manyRowsExact()
{
    // Several inserts' worth of rows, one of them at the character bound of
    // an insert, each value exact; the bar is advanced once per row.
    QCOMPARE(local->run(interactionRows(1, 2)), QString());
    QCOMPARE(project->run(QStringLiteral("ALTER TABLE vzaumod MODIFY effect TEXT;")), QString());
    QCOMPARE(project->run(longRows(idRange(1, 2345), 7)), QString());
    QCOMPARE(project->run(QStringLiteral("UPDATE vzaumod SET effect = REPEAT('ж', 300) WHERE id = 1700;")),
             QString());
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    QCOMPARE(user.log.last(), counts(2343, 0));
    QCOMPARE(user.advanced, 2343);
    const QList<QStringList> remote = rowsOf(*projectRoot, allRows);
    // The expected table is the local rows 1 and 2 as they were, followed by the project's rows
    // from the third on. Those rows have column 3 (effect) cut to 255 characters.
    QList<QStringList> expected = rowsOf(*localConn, QStringLiteral("select * from `vzaumod` where id <= 2"));
    for (const QStringList& row : remote.mid(2)) {
        QStringList cut = row;
        cut[3] = cut.at(3).left(255);
        expected << cut;
    }
    QCOMPARE(rowsOf(*localConn, allRows), expected);
    QCOMPARE(
        rowsOf(*localConn, QStringLiteral("select effect from vzaumod where id = 1700")).value(0).value(0),
        QString(255, QChar(0x0436)));
}

// meanwhile is run on the project after the count and before the rows. firstRun lists the ids held
// after the first run, and nextRun is the count the second run must pull.
void TestSync::changesDuringThePull_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("firstRun");
    QTest::addColumn<int>("nextRun");

    // The project's table changes between the count and the rows: the run
    // pulls what it counted (the bar's maximum and the final message stay
    // true), the next run the rest.
    QTest::newRow("rows added") << interactionRows(101, 150) << range(1, 100) << 50;
    // Row 50 is deleted on the project after the count, yet the first run still holds rows 1 to
    // 100, and the next run pulls nothing.
    QTest::newRow("a row taken back")
        << QStringLiteral("DELETE FROM vzaumod WHERE id = 50;") << range(1, 100) << 0;
}

// The count comes first, then the rows, then the counts message.
void TestSync::changesDuringThePull()
{
    QFETCH(QString, meanwhile);
    QCOMPARE(project->run(interactionRows(1, 100)), QString());
    // The run calls setMaximum once it has counted. Hooking it places the project change exactly
    // between the count and the rows, while the recorder still logs the call.
    struct Meanwhile : Recorder {
        std::function<void()> act;
        void setMaximum(int maximum) override
        {
            Recorder::setMaximum(maximum);
            act();
        }
    } user;
    // Captures meanwhile by reference; it stays alive until the end of this case.
    user.act = [&] { QCOMPARE(project->run(meanwhile), QString()); };
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    QCOMPARE(user.log, (QStringList{question, show, QStringLiteral("maximum 100"), counts(100, 0)}));
    QCOMPARE(user.advanced, 100);
    QTEST(ids(*localConn, QStringLiteral("vzaumod")), "firstRun");

    // The local table ends with 100 + nextRun rows: the 50 added rows, or none for the deleted
    // one.
    QFETCH(int, nextRun);
    Recorder again;
    again.answers << true;
    QCOMPARE(sync(again), Result::Succeeded);
    QCOMPARE(again.log.last(), counts(nextRun, 0));
    QCOMPARE(countOf(*localConn, QStringLiteral("vzaumod")), 100 + nextRun);
}

// In every case, 1197 rows lie above the held 1003: 797 + 400, 7 + 1190, or 697 + 1 + 499. This is
// why each log shows "maximum 1197".
void TestSync::groupFailures_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("remoteSql");
    QTest::addColumn<QStringList>("localIds");

    // Rows 1001..1003 are held; 1,197 rows arrive, written in groups.
    // Whatever the engine does with a refused insert, the rows before the
    // refused row stay and none after it, as when every row was written on
    // its own. (Ids of four digits: a project table with text ids orders
    // them as numbers too.)
    const QString noKey = QStringLiteral("ALTER TABLE vzaumod DROP PRIMARY KEY;");
    const QString notNumber = QStringLiteral("ALTER TABLE vzaumod MODIFY id VARCHAR(10) NOT NULL;") +
                              longRows(idRange(1004, 1700), 3) +
                              QStringLiteral("INSERT INTO vzaumod VALUES ('1701x', 'А', 'Б', 'В', '');") +
                              longRows(idRange(1702, 2200), 4);
    for (const QString& engine : {QStringLiteral("Aria TRANSACTIONAL=1"), QStringLiteral("InnoDB")}) {
        // Id 1800 ends the first list and starts the second. Rows 1004 to 1800 are stored once,
        // and the second 1800 stops the run.
        QTest::addRow("%s: an id held twice in the second group", qPrintable(engine))
            << engine << noKey + longRows(idRange(1004, 1800), 1) + longRows(idRange(1800, 2199), 2)
            << range(1001, 1800);
        // Id 1010 is doubled early, so only rows up to 1010 stay.
        QTest::addRow("%s: an id held twice in the first group", qPrintable(engine))
            << engine << noKey + longRows(idRange(1004, 1010), 5) + longRows(idRange(1010, 2199), 6)
            << range(1001, 1010);
        // The text id '1701x' stops the run after row 1700, and nothing from 1702 on is stored.
        QTest::addRow("%s: an id that is no integer", qPrintable(engine))
            << engine << notNumber << range(1001, 1700);
    }
}

// The local interaction table is rebuilt with the engine under test and restored from the shipped
// schema on leaving. This happens even when a check returns early. The rows held must be exactly
// the project's first rows in id order.
void TestSync::groupFailures()
{
    QFETCH(QString, engine);
    QFETCH(QString, remoteSql);
    // Data folders of older builds hold vzaumod in InnoDB.
    const QString recreate =
        QStringLiteral("DROP TABLE vzaumod; CREATE TABLE vzaumod (id INT NOT NULL, "
                       "mnn1 VARCHAR(255) NOT NULL DEFAULT '', mnn2 VARCHAR(255) NOT NULL "
                       "DEFAULT '', effect VARCHAR(255) NOT NULL DEFAULT '', `Поле4` "
                       "VARCHAR(255) NOT NULL DEFAULT '', PRIMARY KEY (id)) ENGINE=%1;");
    QCOMPARE(local->run(recreate.arg(engine)), QString());
    // The guard runs at scope exit, so later cases get the shipped table back whatever this one
    // leaves.
    const auto shipped = qScopeGuard([this] {
        QCOMPARE(local->run(QStringLiteral("DROP TABLE vzaumod;")), QString());
        QCOMPARE(local->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
    });
    QCOMPARE(local->run(interactionRows(1001, 1003)), QString());
    QCOMPARE(project->run(interactionRows(1001, 1003) + remoteSql), QString());
    Recorder user;
    user.answers << true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the synchronisation failed: ")));
    QCOMPARE(sync(user), Result::Failed);
    QCOMPARE(user.log, (QStringList{question, show, QStringLiteral("maximum 1197"), failure, closeProgress}));
    QTEST(ids(*localConn, QStringLiteral("vzaumod")), "localIds");
    const int held = ids(*localConn, QStringLiteral("vzaumod")).size();
    QCOMPARE(rowsOf(*localConn, allRows), rowsOf(*projectRoot, allRows).mid(0, held));
}

// serverToo makes every second kill take the local server down as well.
void TestSync::killedAnywhereLosesNothing_data()
{
    QTest::addColumn<QString>("remoteTable");
    QTest::addColumn<bool>("serverToo");

    QTest::newRow("program killed") << QString() << false;
    // A project table that returns its rows in another order than their ids
    // (no key, rows stored in random order): the rows are asked in id order.
    QTest::newRow("program killed, project's rows stored out of order")
        << QStringLiteral("ALTER TABLE vzaumod DROP PRIMARY KEY, ENGINE=MyISAM;") << false;
    // A power cut: the program's own server goes with it and recovers its
    // tables at the next start.
    QTest::newRow("program and its server killed") << QString() << true;
}

// The child pulls 12000 rows and is killed at random points. After each kill, what the local
// server holds must be a prefix of the project's rows in id order. A final run must then pull
// exactly the rest.
void TestSync::killedAnywhereLosesNothing()
{
    QFETCH(QString, remoteTable);
    QFETCH(bool, serverToo);
    const int rows = 12000;
    QList<int> order = idRange(1, rows);
    // The seed is logged, and the generator is reseeded with it. The shuffle, the rows, the kill
    // points and the sleeps therefore all follow from that one number.
    QRandomGenerator rng(QRandomGenerator::global()->generate());
    const quint32 seed = rng.generate();
    qInfo("seed %u", seed);
    rng.seed(seed);
    // Only the case with the keyless MyISAM table stores the rows shuffled, so the server returns
    // them out of id order.
    if (!remoteTable.isEmpty()) {
        QCOMPARE(project->run(remoteTable), QString());
        std::shuffle(order.begin(), order.end(), rng);
    }
    QCOMPARE(project->run(longRows(order, seed)), QString());
    // The reference: all project rows in id order, read with root rights.
    const QList<QStringList> remote = rowsOf(*projectRoot, allRows);
    QCOMPARE(remote.size(), rows);

    // Killed again and again at a random point of the pull: the rows held
    // are always the first ones in id order, each exact. (A run that ends
    // before it is killed has pulled them all.)
    const int kills = qEnvironmentVariableIsSet("SELVARIN_SYNC_KILLS")
                          ? qEnvironmentVariableIntValue("SELVARIN_SYNC_KILLS")
                          : 8;
    int held = 0;
    for (int kill = 0; kill < kills && held < rows; ++kill) {
        // Somewhere in the next stretch, the kills spread over the whole pull.
        const int stretch = std::min(rows - held, std::max(1, 2 * rows / kills));
        const int target = held + int(rng.bounded(quint32(stretch)));
        // The sessions that are not the child's.
        const QList<QStringList> others = rowsOf(*localConn, sessions);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable),
                   QStringLiteral("%1:%2").arg(local->port()).arg(project->port()));
        child.setProcessEnvironment(env);
        // What it logs is beside the point: a killed server makes it fail.
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        // The same binary started with the variable set, so main() hands over to childRun().
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        // Kills and reaps the child if a check leaves this iteration early.
        const auto reap = qScopeGuard([&child] {
            if (child.state() != QProcess::NotRunning) {
                child.kill();
                child.waitForFinished(10000);
            }
        });
        // Polls the local count until the target is reached, the child has ended, or two minutes
        // pass. The random sleep of 200 to 3199 microseconds varies the exact kill point.
        store::Connection watcher(local->settings());
        QDeadlineTimer deadline(120000);
        while (countOf(watcher, QStringLiteral("vzaumod")) < target && !child.waitForFinished(0) &&
               !deadline.hasExpired())
            QThread::usleep(200 + rng.bounded(3000));
        // The server goes down before the child, like a power cut that takes both.
        if (serverToo && kill % 2 == 1)
            local->kill();
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            QVERIFY(child.waitForFinished(10000));
        }
        if (serverToo && kill % 2 == 1) {
            // The restart must bring the server back with its tables recovered before anything is
            // read.
            QCOMPARE(local->restart(), QString());
        } else {
            // The server finishes the statement a killed client had sent
            // (a group of rows may still be written): wait until the child's
            // session is gone before reading what is held.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const QStringList& session : rowsOf(watcher, sessions))
                        if (!others.contains(session) && session.first() != watcherId(watcher))
                            return false;
                    return true;
                }(),
                30000);
        }
        // After a server restart the watcher's session is dead. Closing makes the next query use a
        // new session in either branch.
        watcher.close();

        const QList<QStringList> now = rowsOf(watcher, allRows);
        qInfo("killed at %d rows held (aimed at %d)", int(now.size()), target);
        // Rows once held are never lost by a later kill.
        QVERIFY(now.size() >= held);
        // Everything held is exactly the first rows of the project in id order, value for value.
        QCOMPARE(now, remote.mid(0, now.size()));
        held = int(now.size());
    }

    // After a server kill the shared session may be dead, so the final run starts from a new one.
    localConn->close();
    Recorder user;
    user.answers << true;
    QCOMPARE(sync(user), Result::Succeeded);
    // The final run pulls only what the kills left behind, and the local table then equals the
    // project's.
    QCOMPARE(user.log.last(), counts(rows - held, 0));
    QCOMPARE(rowsOf(*localConn, allRows), remote);
}

// With the variable set, the binary acts as the child run to be killed. Otherwise it runs the test
// cases.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(childVariable))
        return childRun(argc, argv);
    QCoreApplication application(argc, argv);
    TestSync test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exchange_sync.moc"
