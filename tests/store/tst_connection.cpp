// A connection over the life of a run, against real servers: auto-commit
// whatever the server's default, a connection the server dropped opened anew
// before its next statement (and never a statement sent twice), the
// program's own server brought back, and failures put down to a full disk
// from the texts the server and the client library really give.
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/DiskSpace.h"
#include "store/OwnServer.h"
#include "store/Query.h"
#include "store/Transaction.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace
{
// Returns the row count of the named table through the given connection. The name is only wrapped
// in backticks, not escaped. Called on a second connection, it shows only what has been committed.
int count(store::Connection& connection, const QString& table)
{
    store::Query q(connection);
    q.openSql({QStringLiteral("select count(*) from `%1`").arg(table)});
    return q.field(0).toInt();
}

// Returns the first field of the first row of a statement that must yield at least one row.
QString one(store::Connection& connection, const QString& sql)
{
    store::Query q(connection);
    q.openSql({sql});
    return q.field(0);
}

// The value goes into the statement between double quotes without escaping, so callers pass plain
// words; the date is fixed because the row needs one.
void insertMail(store::Connection& connection, const QString& gorod)
{
    store::Query q(connection);
    q.execSql(
        {QStringLiteral("INSERT INTO `mail` (`date_`, `gorod`) VALUES (\"2026-01-01\", \"%1\")").arg(gorod)});
}

// Closes the connection from the server's side, as an administrator, a
// proxy or a broken network would.
void killFromServer(const TestServer& server, store::Connection& connection)
{
    // The id is read over this same connection, so the KILL ends exactly this session; an empty
    // string from run() is what success looks like.
    const QString id = one(connection, QStringLiteral("select connection_id()"));
    QCOMPARE(server.run(QStringLiteral("KILL CONNECTION %1;").arg(id)), QString());
}
} // namespace

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void autocommitWhateverTheServerDefault();
    void droppedConnectionOpenedAnew_data();
    void droppedConnectionOpenedAnew();
    void brokenStatementIsNotSentAgain();
    void unreachableServerTriedAgainAtTheNextStatement();
    void ownServerIsProved_data();
    void ownServerIsProved();
    void ownServerBroughtBack();
    void transactionLostIsNotContinued();
    void transactionUndoneOrKept();
    void diskFull_data();
    void diskFull();
    void diskFullNamesTheDataFolder();

private:
    // Started once in initTestCase and shared by every slot, so a slot that stops or restarts it
    // must leave it running for the next one.
    std::unique_ptr<TestServer> server;
};

void TestConnection::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
}

void TestConnection::init()
{
    REQUIRE_SERVER(*server);
    // Every slot starts on empty tables, so the exact row counts the slots compare against hold.
    server->clearTables();
}

void TestConnection::cleanupTestCase()
{
    server.reset();
}

void TestConnection::autocommitWhateverTheServerDefault()
{
    // Without the session's auto-commit every insert would be undone when
    // the connection closes.
    TestServer manual(TestServer::Tuning::Test, {QStringLiteral("autocommit=0")});
    REQUIRE_SERVER(manual);
    {
        store::Connection c(manual.settings());
        // The server's global default is 0 while this session reports 1, so the connection
        // switches auto-commit on for its session itself.
        QCOMPARE(one(c, QStringLiteral("select @@GLOBAL.autocommit")), QStringLiteral("0"));
        QCOMPARE(one(c, QStringLiteral("select @@SESSION.autocommit")), QStringLiteral("1"));
        insertMail(c, QStringLiteral("Тверь"));
    }
    // Opened after the first connection is destroyed, it sees the row only if the insert was
    // committed without an explicit commit.
    store::Connection fresh(manual.settings());
    QCOMPARE(count(fresh, QStringLiteral("mail")), 1);
}

void TestConnection::droppedConnectionOpenedAnew_data()
{
    // Each row names one way the server drops the connection, chosen by the branches below.
    QTest::addColumn<QString>("how");
    QTest::newRow("server restarted") << QStringLiteral("restart");
    QTest::newRow("idle connection closed by the server") << QStringLiteral("wait_timeout");
    QTest::newRow("connection killed on the server") << QStringLiteral("kill");
}

void TestConnection::droppedConnectionOpenedAnew()
{
    QFETCH(QString, how);
    store::Connection c(server->settings());
    insertMail(c, QStringLiteral("первое"));
    const QString before = one(c, QStringLiteral("select connection_id()"));
    if (how == QLatin1String("restart")) {
        QCOMPARE(server->restart(), QString());
    } else if (how == QLatin1String("wait_timeout")) {
        store::Query q(c);
        // Only this session's timeout is lowered, so the server closes it after a second idle
        // while the polling below waits.
        q.execSql({QStringLiteral("SET SESSION wait_timeout = 1")});
    } else {
        killFromServer(*server, c);
    }
    // Seen without a word sent to the server.
    QTRY_VERIFY_WITH_TIMEOUT(c.lost(), 15000);
    // Lost is not the same as closed: the connection still counts as open and reconnects on its
    // own.
    QVERIFY(c.isOpen());

    // This insert must open a new session first; the checks that follow show a new id, auto-commit
    // set again on it, and both rows kept, the second sent once.
    insertMail(c, QStringLiteral("второе"));
    QVERIFY(!c.lost());
    QVERIFY(one(c, QStringLiteral("select connection_id()")) != before);
    QCOMPARE(one(c, QStringLiteral("select @@SESSION.autocommit")), QStringLiteral("1"));
    store::Connection fresh(server->settings());
    QCOMPARE(count(fresh, QStringLiteral("mail")), 2);
}

void TestConnection::brokenStatementIsNotSentAgain()
{
    // The connection breaks while the insert runs: whether it took effect is
    // not known to the client, so the insert fails and is not repeated; the
    // next statement runs on a new connection.
    store::Connection c(server->settings());
    const QString id = one(c, QStringLiteral("select connection_id()"));
    QProcess killer;
    // Merged channels keep the client's errors in one stream in case the script fails.
    killer.setProcessChannelMode(QProcess::MergedChannels);
    // The script polls the process list until this session's id shows an INSERT running, then
    // kills it, so the kill lands mid-statement and not before it.
    killer.start(
        QStringLiteral("mariadb"),
        {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h127.0.0.1"),
         QStringLiteral("-P%1").arg(server->port()), QStringLiteral("-uroot"),
         QStringLiteral("--delimiter=//"), QStringLiteral("-e"),
         QStringLiteral("BEGIN NOT ATOMIC WHILE (SELECT COUNT(*) FROM information_schema.processlist "
                        "WHERE id = %1 AND info LIKE 'INSERT%') = 0 DO DO SLEEP(0.05); END WHILE; "
                        "KILL CONNECTION %1; END//")
             .arg(id)});
    // Only its start is awaited: execSql blocks, so the killer must already be running when the
    // insert is sent.
    QVERIFY(killer.waitForStarted(10000));
    store::Query insert(c);
    // SLEEP(60) keeps the insert running long enough for the kill; the failure must surface as
    // DbFailure and not as a silent retry on a new connection.
    QVERIFY_THROWS_EXCEPTION(store::DbFailure,
                             insert.execSql({QStringLiteral(
                                 "INSERT INTO `mail` (`gorod`) SELECT \"x\" FROM (SELECT SLEEP(60)) AS s")}));
    QVERIFY(killer.waitForFinished(30000));
    // Exit code 0 means the KILL itself succeeded, so the failure above came from the kill and not
    // from a timeout.
    QCOMPARE(killer.exitCode(), 0);

    // Zero rows shows the killed insert was not sent again after reconnecting.
    QCOMPARE(count(c, QStringLiteral("mail")), 0);
    QVERIFY(one(c, QStringLiteral("select connection_id()")) != id);
}

void TestConnection::unreachableServerTriedAgainAtTheNextStatement()
{
    store::Connection c(server->settings());
    insertMail(c, QStringLiteral("первое"));
    // stop() shuts the server down properly, unlike kill() in ownServerBroughtBack.
    server->stop();
    QTRY_VERIFY_WITH_TIMEOUT(c.lost(), 15000);
    try {
        insertMail(c, QStringLiteral("второе"));
        QFAIL("the insert on a stopped server succeeded");
    } catch (const store::DbFailure& e) {
        // The failure carries the client library's native code and its "Can't connect" text, not a
        // generic message.
        QCOMPARE(e.nativeCode(), QStringLiteral("2002"));
        QVERIFY2(e.message().contains(QStringLiteral("Can't connect")), qPrintable(e.message()));
    }
    QCOMPARE(server->restart(), QString());
    // Once the server is back, the same connection works again: one failed reconnect does not
    // leave it broken for good. The count of 2 is the first and third rows.
    insertMail(c, QStringLiteral("третье"));
    QCOMPARE(count(c, QStringLiteral("mail")), 2);
}

void TestConnection::ownServerIsProved_data()
{
    QTest::addColumn<QString>("situation");
    // True when open() must succeed in that situation.
    QTest::addColumn<bool>("opens");
    QTest::newRow("this user's server of the data folder") << QStringLiteral("own") << true;
    QTest::newRow("the user's option file names another server")
        << QStringLiteral("user's option file") << true;
    QTest::newRow("no socket known") << QStringLiteral("no socket") << false;
    QTest::newRow("the socket's folder open to others") << QStringLiteral("open folder") << false;
    QTest::newRow("a link in place of the socket") << QStringLiteral("link") << false;
    QTest::newRow("a server of another data folder") << QStringLiteral("another folder") << false;
}

// The program's own server is reached through its socket only, and only
// once the server there is proved this user's, working out of the data
// folder; otherwise nothing is sent, and the failure says so.
void TestConnection::ownServerIsProved()
{
    QFETCH(QString, situation);
    QFETCH(bool, opens);
    // Own settings reach the server through its socket and name the data folder the server must be
    // proved to use.
    store::ConnectionSettings own = server->ownSettings();
    const QString socketFolder = QFileInfo(server->socket()).path();
    QTemporaryDir elsewhere;
    QByteArray home;
    // Kept so HOME can be restored exactly, including the case where it was unset.
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    if (situation == QLatin1String("user's option file")) {
        // The client library is not to read the user's own option file.
        QFile cnf(elsewhere.path() + QStringLiteral("/.my.cnf"));
        QVERIFY(cnf.open(QIODevice::WriteOnly));
        // Every entry points somewhere unreachable, so the connection can only open if the client
        // library ignores this file.
        cnf.write("[client]\nsocket=/nonexistent.sock\nprotocol=tcp\nhost=192.0.2.1\nport=1\nuser=nobody\n");
        cnf.close();
        home = qgetenv("HOME");
        // The client library looks for .my.cnf under HOME, so this puts the file above where it
        // would be read.
        qputenv("HOME", QFile::encodeName(elsewhere.path()));
    } else if (situation == QLatin1String("no socket")) {
        own.socket.clear();
    } else if (situation == QLatin1String("open folder")) {
        // Read and search rights for others on the socket's folder must be enough to refuse the
        // server.
        QVERIFY(QFile::setPermissions(socketFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther));
    } else if (situation == QLatin1String("link")) {
        own.socket = elsewhere.path() + QStringLiteral("/link.sock");
        // A symlink to the real socket, so the socket still works and only the link must be the
        // reason for refusing.
        QVERIFY(QFile::link(server->socket(), own.socket));
    } else if (situation == QLatin1String("another folder")) {
        // The real server runs out of its own data directory, so naming another folder must fail
        // the proof.
        own.serverFolder = elsewhere.path();
    }
    store::Connection c(own);
    QString failure;
    QString code;
    // Expected only when a refusal is, since QTest fails a test whose ignored message never
    // appears.
    if (!opens)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^not the program's own server: ")));
    try {
        c.open();
    } catch (const store::DbFailure& e) {
        failure = e.message();
        code = e.nativeCode();
    }
    // Restored before any check, because a failing QVERIFY returns at once and would leave HOME
    // and the folder rights changed for later slots.
    if (situation == QLatin1String("user's option file"))
        hadHome ? qputenv("HOME", home) : qunsetenv("HOME");
    // Owner-only is reset every time, whichever situation changed it.
    QFile::setPermissions(socketFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (opens) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Canonical paths make links and differently written paths to the same folder compare
        // equal.
        QCOMPARE(QDir(c.dataFolder()).canonicalPath(), QDir(server->dataDir()).canonicalPath());
    } else {
        QCOMPARE(code, QString::fromLatin1(store::notOwnServerCode));
        // Refused before anything is sent, the connection stays closed.
        QVERIFY(!c.isOpen());
    }
}

void TestConnection::ownServerBroughtBack()
{
    store::Connection c(server->ownSettings());
    int revived = 0;
    // Counts its calls and reports whether the restart succeeded, which the connection treats as
    // the server brought back.
    c.setRevival([this, &revived] {
        ++revived;
        return server->restart().isEmpty();
    });
    insertMail(c, QStringLiteral("первое"));
    // The database's folder inside dataFolder() shows the connection knows the server's real data
    // directory.
    QVERIFY(QDir(c.dataFolder()).exists(QStringLiteral("adverse_l")));
    // kill() ends the server abruptly, so only the revival callback can bring it back before the
    // next insert.
    server->kill();
    QTRY_VERIFY_WITH_TIMEOUT(c.lost(), 15000);
    insertMail(c, QStringLiteral("второе"));
    QCOMPARE(revived, 1);
    QCOMPARE(count(c, QStringLiteral("mail")), 2);

    // A connection that was merely closed is opened as ever, without bringing anything back.
    c.close();
    insertMail(c, QStringLiteral("третье"));
    // Still 1: closing on purpose is not a loss and does not call the revival.
    QCOMPARE(revived, 1);

    // Not the program's own server: nothing to bring back.
    store::Connection other(server->settings());
    other.setRevival([&revived] {
        ++revived;
        return true;
    });
    insertMail(other, QStringLiteral("четвёртое"));
    server->stop();
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, insertMail(other, QStringLiteral("пятое")));
    // Revival is never called for a connection that does not use own settings, however it was set.
    QCOMPARE(revived, 1);
    // Restarted so the slots that follow have a server.
    QCOMPARE(server->restart(), QString());
}

void TestConnection::transactionLostIsNotContinued()
{
    store::Connection c(server->settings());
    {
        store::Transaction t(c);
        insertMail(c, QStringLiteral("первое"));
        // The restart discards the uncommitted first insert on the server side while the
        // Transaction object is still alive.
        QCOMPARE(server->restart(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(c.lost(), 15000);
        // Run on a new connection, the second insert would stand alone.
        QVERIFY_THROWS_EXCEPTION(store::DbFailure, insertMail(c, QStringLiteral("второе")));
    }
    // Destroying the Transaction ends it on the connection even though its session was lost.
    QVERIFY(!c.inTransaction());
    // Zero shows neither insert survived: the first was undone with the session, the second never
    // ran.
    QCOMPARE(count(c, QStringLiteral("mail")), 0);
}

void TestConnection::transactionUndoneOrKept()
{
    store::Connection c(server->settings());
    store::Connection other(server->settings());
    try {
        store::Transaction t(c);
        insertMail(c, QStringLiteral("первое"));
        // Another connection sees nothing before the commit, so the insert really is inside the
        // transaction.
        QCOMPARE(count(other, QStringLiteral("mail")), 0);
        store::Query q(c);
        // The invalid date makes this insert fail, so t is destroyed by the exception without
        // commit() and the first insert is undone.
        q.execSql({QStringLiteral("INSERT INTO `mail` (`date_`) VALUES (\"not a date\")")});
        t.commit();
        QFAIL("the bad insert succeeded");
    } catch (const store::DbFailure&) {
    }
    // Still zero after the failure: the rollback took the valid first row too.
    QCOMPARE(count(other, QStringLiteral("mail")), 0);
    {
        store::Transaction t(c);
        insertMail(c, QStringLiteral("первое"));
        insertMail(c, QStringLiteral("второе"));
        t.commit();
    }
    // Both rows appear on the other connection only because commit() was called.
    QCOMPARE(count(other, QStringLiteral("mail")), 2);
}

void TestConnection::diskFull_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // Free space at the data folder; -1 stands for unknown.
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("full");

    // The texts as Qt's driver reported them from MariaDB 10.11 on a file
    // system filled up while the program's server ran.
    const QString lost =
        QStringLiteral("Lost connection to server during query QMYSQL: Unable to execute query");
    const QString gone = QStringLiteral("Server has gone away QMYSQL: Unable to execute query");
    const QString refused =
        QStringLiteral("Can't connect to server on '127.0.0.1' (111) QMYSQL: Unable to connect");
    const QString tableFull = QStringLiteral("The table 'info' is full QMYSQL: Unable to execute query");
    // 50 GiB, far more than any of the cases needs.
    const qint64 plenty = qint64(50) * 1024 * 1024 * 1024;

    QTest::newRow("a large row: the server died writing it, no space left")
        << QStringLiteral("2013") << lost << qint64(0) << true;
    QTest::newRow("the next statement on that connection")
        << QStringLiteral("2006") << gone << qint64(0) << true;
    QTest::newRow("the server cannot be reached, a few MiB left")
        << QStringLiteral("2002") << refused << qint64(3) * 1024 * 1024 << true;
    QTest::newRow("a small row: the server refused it")
        << QStringLiteral("1114") << tableFull << qint64(0) << true;
    // A table-full refusal counts as a full disk even with plenty free, because space may have
    // been freed after the refusal.
    QTest::newRow("refused for space freed since") << QStringLiteral("1114") << tableFull << plenty << true;
    // Connection losses and refusals count only when little space is left: with plenty free, or
    // free space unknown, they do not.
    QTest::newRow("connection lost with space enough") << QStringLiteral("2013") << lost << plenty << false;
    QTest::newRow("connection lost, free space unknown")
        << QStringLiteral("2013") << lost << qint64(-1) << false;
    // A code outside those above is never taken as a full disk, even with zero bytes free.
    QTest::newRow("another failure on a full disk")
        << QStringLiteral("1062")
        << QStringLiteral("Duplicate entry '7' for key 'PRIMARY' QMYSQL: Unable to execute query")
        << qint64(0) << false;
}

void TestConnection::diskFull()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(qint64, freeBytes);
    QTEST(store::diskFull(code, message, freeBytes), "full");
}

void TestConnection::diskFullNamesTheDataFolder()
{
    // A refusal for space on the program's own server reaches the user in
    // words, with the folder whose disk is full; the server's message (in
    // English) goes to the log.
    // A MEMORY table over its size limit is refused with the same error as
    // a table whose file cannot grow.
    store::Connection c(server->ownSettings());
    store::Query q(c);
    // The cap is 16384 bytes, so 200-character rows fill the MEMORY table long before 10000
    // inserts.
    q.execSql({QStringLiteral("SET SESSION max_heap_table_size = 16384")});
    q.execSql({QStringLiteral("CREATE TEMPORARY TABLE `full` (`t` VARCHAR(200)) ENGINE=MEMORY")});
    try {
        for (int i = 0; i < 10000; ++i)
            q.execSql({QStringLiteral("INSERT INTO `full` VALUES (REPEAT(\"x\", 200))")});
        QFAIL("the table never filled");
    } catch (const store::DbFailure& e) {
        // The refusal arrives as 1114, the same code as "table full" in diskFull_data.
        QCOMPARE(e.nativeCode(), QStringLiteral("1114"));
        QVERIFY(e.diskFull());
        // Cleaned and with native separators, as the user message writes the folder.
        const QString folder = QDir::toNativeSeparators(QDir::cleanPath(c.dataFolder()));
        QVERIFY(!c.dataFolder().isEmpty());
        QCOMPARE(e.message(),
                 QStringLiteral("На диске не осталось места для базы данных программы.\nПапка: %1\n"
                                "Освободите место на этом диске и через минуту повторите действие.")
                     .arg(folder));
    }

    // Any other connection keeps the server's words as they are.
    store::Connection remote(server->settings());
    store::Query r(remote);
    r.execSql({QStringLiteral("SET SESSION max_heap_table_size = 16384")});
    r.execSql({QStringLiteral("CREATE TEMPORARY TABLE `full` (`t` VARCHAR(200)) ENGINE=MEMORY")});
    try {
        for (int i = 0; i < 10000; ++i)
            r.execSql({QStringLiteral("INSERT INTO `full` VALUES (REPEAT(\"x\", 200))")});
        QFAIL("the table never filled");
    } catch (const store::DbFailure& e) {
        // The server's own text, naming the table, reaches the caller unchanged because this
        // connection does not use own settings.
        QCOMPARE(e.message(), QStringLiteral("The table 'full' is full QMYSQL: Unable to execute query"));
    }
}

// A core application without a GUI is enough for QProcess and the event loop that QTRY polls with.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
