// The statement procedure and literal escaping against a real server.
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "store/Vzaumod.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <memory>

using store::Connection;
using store::DbFailure;
using store::Query;

// All tests share one TestServer and one Connection. init calls clearTables before each test, so
// every case starts with no rows.
class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void readsFieldsByPositionAndName();
    void emptyResultReadsAsEmptyText();
    void openingOnClosedConnectionOpensIt();
    void multiLineStatement();
    void oneCallProcedure();
    void vzaumodStatements_data();
    void vzaumodStatements();
    void failureCarriesServerMessage();
    void connectFailureCarriesClientMessage();
    void localhostGoesOverTcp();
    void columnNameCaseInsensitive();

    void literalRoundTrip_data();
    void literalRoundTrip();
    void likeKeepsWildcards_data();
    void likeKeepsWildcards();
    void textOutsideCodePage();
    void repertoireIsTheServers();
    void noCharacterFailsAStatement_data();
    void noCharacterFailsAStatement();

private:
    std::unique_ptr<TestServer> server;
    // Tests that need other settings or a fresh connection build a local Connection instead of
    // using this one.
    std::unique_ptr<Connection> conn;
};

void TestStore::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<Connection>(server->settings());
}

void TestStore::init()
{
    server->clearTables();
}

void TestStore::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

void TestStore::readsFieldsByPositionAndName()
{
    QCOMPARE(
        server->run(QStringLiteral("INSERT INTO vzaumod VALUES (1,'Варфарин','Аспирин','Кровотечение',''),"
                                   "(2,'Дигоксин','Амиодарон','Интоксикация','*');")),
        QString());
    Query q(*conn);
    // Calling close and clearSql on a new query is accepted and leaves it ready for the statement
    // that follows.
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("select * from `vzaumod` order by `id`"));
    q.open();
    QVERIFY(q.isOpen());
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q.columnCount(), 5);
    QCOMPARE(q.field(0), QStringLiteral("1"));
    QCOMPARE(q.field(1), QStringLiteral("Варфарин"));
    QCOMPARE(q.field(3), QStringLiteral("Кровотечение"));
    // The server reports the fifth column's name with its Cyrillic spelling.
    QCOMPARE(q.fieldName(4), QStringLiteral("Поле4"));
    q.next();
    QVERIFY(!q.eof());
    QCOMPARE(q.fieldByName(QStringLiteral("mnn1")), QStringLiteral("Дигоксин"));
    QCOMPARE(q.field(4), QStringLiteral("*"));
    q.next();
    QVERIFY(q.eof());
    // Past the last row, field gives empty text instead of failing, and recordCount still counts
    // the whole result.
    QCOMPARE(q.field(1), QString());
    QCOMPARE(q.recordCount(), 2);
}

void TestStore::emptyResultReadsAsEmptyText()
{
    Query q(*conn);
    q.addLine(QStringLiteral("select * from `vzaumod`"));
    q.open();
    QCOMPARE(q.recordCount(), 0);
    QVERIFY(q.eof());
    // vzaumod has five columns, so i = 5 asks for a column that does not exist. That index also
    // reads as empty text.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(q.field(i), QString());
    q.close();
    QCOMPARE(q.recordCount(), 0);
}

void TestStore::openingOnClosedConnectionOpensIt()
{
    Connection c(server->settings());
    // Constructing a Connection does not connect. The first statement opens it.
    QVERIFY(!c.isOpen());
    Query q(c);
    q.addLine(QStringLiteral("select 1"));
    q.open();
    QVERIFY(c.isOpen());
    QCOMPARE(q.field(0), QStringLiteral("1"));

    // The connection is closed explicitly to show that execSql also reopens it.
    c.close();
    q.clearSql();
    q.addLine(QStringLiteral("INSERT INTO `info` (`new`, `date_`, `text_`)"));
    q.addLine(QStringLiteral("VALUES (\"1\", \"2005-03-25\", \"Новость\")"));
    q.execSql();
    QVERIFY(c.isOpen());
    // An INSERT returns no result set, so the query is not open after execSql.
    QVERIFY(!q.isOpen());
}

void TestStore::multiLineStatement()
{
    Query q(*conn);
    q.addLine(QStringLiteral("select"));
    q.addLine(QStringLiteral("  2 + 3"));
    // Lines are joined with a single newline, with no newline after the last one.
    QCOMPARE(q.sql(), QStringLiteral("select\n  2 + 3"));
    q.open();
    QCOMPARE(q.field(0), QStringLiteral("5"));
    q.clearSql();
    QCOMPARE(q.sql(), QString());
}

void TestStore::oneCallProcedure()
{
    Query q(*conn);
    q.openSql({QStringLiteral("select 1")});
    // The earlier statement and its result are replaced, not added to.
    q.openSql({QStringLiteral("select"), QStringLiteral("  7 * 6")});
    QCOMPARE(q.sql(), QStringLiteral("select\n  7 * 6"));
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field(0), QStringLiteral("42"));
    q.execSql({QStringLiteral("INSERT INTO `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`)"),
               QStringLiteral("VALUES (1, \"А\", \"Б\", \"В\", \"\")")});
    QVERIFY(!q.isOpen());
    q.openSql({QStringLiteral("select * from `vzaumod`")});
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field(1), QStringLiteral("А"));
    // The failed openSql throws and leaves the query closed, even though the query held an open
    // result before the call.
    QVERIFY_THROWS_EXCEPTION(DbFailure, q.openSql({QStringLiteral("select * from `no_such_table`")}));
    QVERIFY(!q.isOpen());
}

// The statements on vzaumod as they are sent, and each of them accepted by the
// server with a name that holds both quote characters and a backslash.
void TestStore::vzaumodStatements_data()
{
    namespace v = store::vzaumod;
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");
    // The name holds a single quote, a double quote and a trailing backslash.
    const QString odd = QStringLiteral("Ан'ти \"Б\"\\");
    QTest::newRow("check") << v::checkStatement() << QStringLiteral("select * from `vzaumod`");
    QTest::newRow("check, first row")
        << v::checkFirstRowStatement() << QStringLiteral("select * from `vzaumod` limit 1");
    QTest::newRow("completion") << v::completionStatement()
                                << QStringLiteral("select `mnn1` from `vzaumod` use index ()");
    QTest::newRow("presence") << v::presenceStatement(QStringLiteral("Варфарин"))
                              << QStringLiteral("select * from `vzaumod` where `mnn1` like \"%Варфарин%\"");
    // In a LIKE literal the one backslash becomes four. Reading the string literal turns the four
    // into two, and LIKE then reads those two as one literal backslash. Each quote gets one
    // backslash.
    QTest::newRow("presence, quotes") << v::presenceStatement(odd)
                                      << QStringLiteral("select * from `vzaumod` where `mnn1` like "
                                                        "\"%Ан\\'ти \\\"Б\\\"\\\\\\\\%\"");
    QTest::newRow("alias") << v::aliasStatement(QStringLiteral("Аспирин"))
                           << QStringLiteral(
                                  "select * from `vzaumod` where `mnn1` = \"Аспирин\" and `mnn2` = \"*\"");
    // With = the backslash is doubled only once, because no LIKE pattern reads it a second time.
    QTest::newRow("alias, quotes") << v::aliasStatement(odd)
                                   << QStringLiteral("select * from `vzaumod` where `mnn1` = "
                                                     "\"Ан\\'ти \\\"Б\\\"\\\\\" and `mnn2` = \"*\"");
    QTest::newRow("pair") << v::pairStatement(QStringLiteral("А"), QStringLiteral("Б"))
                          << QStringLiteral(
                                 "select * from `vzaumod` where `mnn1` like '%А%' and `mnn2` like '%Б%'; ");
    // The pair statement uses single quotes and ends with "; ". The underscore passes through
    // unescaped and stays a one-character wildcard.
    QTest::newRow("pair, quotes") << v::pairStatement(odd, QStringLiteral("_"))
                                  << QStringLiteral("select * from `vzaumod` where `mnn1` like "
                                                    "'%Ан\\'ти \\\"Б\\\"\\\\\\\\%' and `mnn2` like '%_%'; ");
    // The column is written in lower case here. columnNameCaseInsensitive shows that the server
    // still finds Поле4.
    QTest::newRow("warning") << v::warningStatement(QStringLiteral("Дигоксин"))
                             << QStringLiteral("select * from `vzaumod` where `mnn1` like \"Дигоксин%\" and "
                                               "`поле4` = \"*\"");
}

void TestStore::vzaumodStatements()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    // The text is compared first. It is then run on the empty table, so any escaping that broke
    // the statement would surface as a thrown DbFailure.
    QCOMPARE(statement, expected);
    Query q(*conn);
    q.openSql({statement});
    QCOMPARE(q.recordCount(), 0);
}

void TestStore::failureCarriesServerMessage()
{
    Query q(*conn);
    q.addLine(QStringLiteral("select * from `no_such_table`"));
    try {
        q.open();
        QFAIL("no exception");
    } catch (const DbFailure& e) {
        QVERIFY2(e.message().contains(QStringLiteral("no_such_table")), qPrintable(e.message()));
    }
    // The failed open leaves the query closed. The next statement on the same query and connection
    // still runs.
    QVERIFY(!q.isOpen());
    // The connection stays usable.
    q.clearSql();
    q.addLine(QStringLiteral("select 7"));
    q.open();
    QCOMPARE(q.field(0), QStringLiteral("7"));
}

void TestStore::connectFailureCarriesClientMessage()
{
    store::ConnectionSettings s = server->settings();
    // The message expected here comes from the client library, because no server answers on that
    // port.
    s.port = TestServer::freePort(); // nobody listens there
    Connection c(s);
    Query q(c);
    q.addLine(QStringLiteral("select 1"));
    try {
        q.open();
        QFAIL("no exception");
    } catch (const DbFailure& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Can't connect")), qPrintable(e.message()));
    }
}

void TestStore::localhostGoesOverTcp()
{
    // "localhost" would reach the system server's Unix socket; the port must count.
    store::ConnectionSettings s = server->settings();
    s.host = QStringLiteral("localhost");
    Connection c(s);
    Query q(c);
    q.addLine(QStringLiteral("select @@port"));
    q.open();
    // select @@port returns the port of the server actually reached. It equals the test server's
    // port only if TCP was used.
    QCOMPARE(q.field(0).toInt(), server->port());
}

void TestStore::columnNameCaseInsensitive()
{
    QCOMPARE(server->run(QStringLiteral(
                 "INSERT INTO vzaumod VALUES (1,'Лития карбонат','','Узкий терапевтический диапазон','*');")),
             QString());
    Query q(*conn);
    // mnn1 is matched by prefix, and the lower-case поле4 is read as the Поле4 column.
    q.addLine(QStringLiteral("select * from `vzaumod` where `mnn1` like \"Лития%\" and `поле4` = \"*\""));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field(3), QStringLiteral("Узкий терапевтический диапазон"));
}

void TestStore::literalRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("double quote") << "Препарат \"Ромашка\"";
    QTest::newRow("single quote") << "O'Брайен";
    QTest::newRow("backslash") << "Натрия\\хлорид";
    QTest::newRow("trailing backslash") << "конец\\";
    QTest::newRow("both quotes") << "\"'\"'";
    QTest::newRow("line break") << "первая\nвторая";
    QTest::newRow("percent and underscore") << "50%_раствор";
    // If the value ended its literal early, the rest would run as a second statement. The later
    // count staying at one shows that it did not.
    QTest::newRow("statement fragment") << "x\"; DROP TABLE `vzaumod`; -- ";
}

// A value put into a statement comes back exactly as it was, whichever quote surrounds it.
void TestStore::literalRoundTrip()
{
    QFETCH(QString, value);
    Query q(*conn);
    // The same text goes into mnn1 through a double-quoted literal and into mnn2 through a
    // single-quoted one.
    q.addLine(QStringLiteral("INSERT INTO `vzaumod` VALUES (1, \"") + store::sqlText(value) +
              QStringLiteral("\", '") + store::sqlText(value) + QStringLiteral("', '', '')"));
    q.execSql();
    q.clearSql();
    q.addLine(QStringLiteral("select * from `vzaumod` where `mnn1` = \"") + store::sqlText(value) +
              QStringLiteral("\" and `mnn2` = '") + store::sqlText(value) + QStringLiteral("'"));
    q.open();
    // Exactly one row is found by equality through both kinds of quote. This shows that the two
    // escaped forms read back as the same stored text.
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field(1), value);
    QCOMPARE(q.field(2), value);
    q.clearSql();
    q.addLine(QStringLiteral("select count(*) from `vzaumod`"));
    q.open();
    QCOMPARE(q.field(0), QStringLiteral("1"));
}

void TestStore::likeKeepsWildcards_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("contains") << "%фарин%" << QStringList{"Варфарин"};
    QTest::newRow("underscore is one character") << "В_рфарин" << QStringList{"Варфарин"};
    QTest::newRow("percent inside") << "Кис%та" << QStringList{"Кислота", "Кис\"лая\\ нота"};
    // The column's collation ignores case, so the lower-case pattern finds Варфарин.
    QTest::newRow("case folds") << "варфарин" << QStringList{"Варфарин"};
    QTest::newRow("quote matches quote") << "%\"лая%" << QStringList{"Кис\"лая\\ нота"};
    QTest::newRow("backslash matches backslash") << "%\\ нота" << QStringList{"Кис\"лая\\ нота"};
    // The backslash matches itself, and the percent sign after it stays a wildcard, so only row 3,
    // the one with a backslash, is found.
    QTest::newRow("backslash is no escape") << "%\\%" << QStringList{"Кис\"лая\\ нота"};
    QTest::newRow("single quote") << "%'%" << QStringList{"Д'Арсонваль"};
}

void TestStore::likeKeepsWildcards()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, found);
    QCOMPARE(server->run(QStringLiteral("INSERT INTO vzaumod (id, mnn1) VALUES (1,'Варфарин'),(2,'Кислота'),"
                                        "(3,'Кис\"лая\\\\ нота'),(4,'Д''Арсонваль'),(5,'Кис%та');")),
             QString());
    Query q(*conn);
    // Each pattern must give the same rows whether likeText's output sits inside double or single
    // quotes.
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        q.clearSql();
        q.addLine(QStringLiteral("select * from `vzaumod` where `mnn1` like ") + quote +
                  store::likeText(pattern) + quote + QStringLiteral(" and `id` <> 5 order by `id`"));
        q.open();
        QStringList names;
        for (; !q.eof(); q.next())
            names << q.field(1);
        QCOMPARE(names, found);
    }
}

void TestStore::textOutsideCodePage()
{
    QCOMPARE(store::cp1251Repertoire(QStringLiteral("Варфарин «№1» — €")),
             QStringLiteral("Варфарин «№1» — €"));
    // Characters outside cp1251 become '?'. The emoji is two UTF-16 units but still becomes a
    // single '?'.
    QCOMPARE(store::cp1251Repertoire(QStringLiteral("药 Варфарин 😀")), QStringLiteral("? Варфарин ?"));
    // The server would refuse such a literal beside a cp1251 column; it must simply find nothing.
    Query q(*conn);
    q.addLine(QStringLiteral("select * from `vzaumod` where `mnn1` like \"%") +
              store::likeText(QStringLiteral("药")) + QStringLiteral("%\""));
    q.open();
    QCOMPARE(q.recordCount(), 0);
}

// The characters kept are exactly those the server's cp1251 holds: every
// 16-bit character is converted by the server once and compared.
void TestStore::repertoireIsTheServers()
{
    Query q(*conn);
    // The server converts every code point except surrogates to cp1251. A character that cp1251
    // cannot hold comes back as '?' (hex 3F), so only codes whose result is not 3F are kept, plus
    // '?' itself.
    q.addLine(
        QStringLiteral("select `seq` from `seq_0_to_65535` where (`seq` < 0xD800 or `seq` > 0xDFFF) and "
                       "(hex(convert(char(`seq` using ucs2) using cp1251)) <> '3F' or `seq` = 0x3F)"));
    q.open();
    QSet<int> held;
    for (; !q.eof(); q.next())
        held.insert(q.field(0).toInt());
    QCOMPARE(held.size(), 255);
    QVERIFY(!held.contains(0x98));
    QStringList differ;
    // Surrogates are skipped because a single surrogate is not a character. They were also left
    // out of the server query above.
    for (int c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString one(QChar(static_cast<char16_t>(c)));
        // A character counts as kept by cp1251Repertoire when it comes back unchanged. Every
        // mismatch with the server's set is listed; for example, 0x41 would appear as U+0041.
        if ((store::cp1251Repertoire(one) == one) != held.contains(c))
            differ << QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0'));
    }
    QVERIFY2(differ.isEmpty(), qPrintable(differ.join(QLatin1Char(' '))));
}

void TestStore::noCharacterFailsAStatement_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("U+0098") << QStringLiteral("Дигоксин\u0098");
    QTest::newRow("C1 controls") << QStringLiteral("\u0080\u0081\u008d\u008f\u0090\u009f");
    QTest::newRow("upper half of cp1251")
        << QStringLiteral("Ђ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ Ўў¤Ґ¦§Ё©Є«¬\u00ad®Ї°±Ііґµ¶·ё№є»јЅѕї");
    QTest::newRow("Latin-1 beside cp1251") << QStringLiteral("¢£¥¨ª¯²³´¸¹º¼½¾¿×÷");
    QTest::newRow("beyond 16 bits") << QStringLiteral("Варфарин 😀");
}

// Whatever the text, statements beside a cp1251 column run: a comparison, a
// pattern and a row written in strict mode, through both kinds of quote.
void TestStore::noCharacterFailsAStatement()
{
    QFETCH(QString, name);
    Query q(*conn);
    try {
        // Both a comparison with sqlText and a pattern with likeText are tried against the cp1251
        // columns, so that neither kind of literal makes the server refuse the statement.
        q.addLine(QStringLiteral("select * from `vzaumod` where `mnn1` = \"") + store::sqlText(name) +
                  QStringLiteral("\" or `mnn2` like '%") + store::likeText(name) + QStringLiteral("%'"));
        q.open();
        QCOMPARE(q.recordCount(), 0);
        q.clearSql();
        q.addLine(QStringLiteral("INSERT INTO `vzaumod` VALUES (1, \"") + store::sqlText(name) +
                  QStringLiteral("\", '") + store::sqlText(name) + QStringLiteral("', '', '')"));
        q.execSql();
        q.clearSql();
        q.addLine(QStringLiteral("select `mnn1`, `mnn2` from `vzaumod`"));
        q.open();
    } catch (const DbFailure& e) {
        QFAIL(qPrintable(e.message()));
    }
    // Characters that cp1251 cannot hold are read back the way cp1251Repertoire renders them. This
    // shows the insert stored the text with replacements instead of being refused.
    QCOMPARE(q.field(0), store::cp1251Repertoire(name));
    QCOMPARE(q.field(1), store::cp1251Repertoire(name));
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
