// Statements keep their meaning on a server whose sql_mode reads quotes and
// backslashes differently: a real server started with NO_BACKSLASH_ESCAPES.
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "store/Vzaumod.h"
#include "support/TestServer.h"

#include <QTest>
#include <memory>

namespace
{
// Columns by position are id, mnn1, mnn2, effect, Поле4. Row 3 has '*' in the last column, which
// is where the warning statement looks, so Варфарин brings its 'Контроль МНО' warning. Row 4 has
// '*' in mnn2, the form the alias statement looks for.
const char* fixture = R"SQL(
INSERT INTO vzaumod VALUES
 (1, 'Дигоксин', 'Амиодарон', 'Интоксикация', ''),
 (2, 'Варфарин', 'Аспирин', 'Кровотечение', ''),
 (3, 'Варфарин', '', 'Контроль МНО', '*'),
 (4, 'Аспирин', '*', '', 'Ацетилсалициловая кислота');
)SQL";

const QString serverMode = QStringLiteral("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION");
} // namespace

class TestSqlMode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sessionDropsOnlyLiteralModes_data();
    void sessionDropsOnlyLiteralModes();
    void quotesInNamesFindNothing_data();
    void quotesInNamesFindNothing();
    void literalRoundTrip_data();
    void literalRoundTrip();

private:
    void setGlobalMode(const QString& mode);

    std::unique_ptr<TestServer> server;
};

void TestSqlMode::initTestCase()
{
    // The mode is given as a startup option, so the server runs with NO_BACKSLASH_ESCAPES from the
    // start and not only after init sets it.
    server = std::make_unique<TestServer>(TestServer::Tuning::Test,
                                          QStringList{QStringLiteral("sql_mode=") + serverMode});
    REQUIRE_SERVER(*server);
    // The test reads an empty string from run as success. The fixture goes in through the server
    // directly, not through store::Query.
    QCOMPARE(server->run(QString::fromUtf8(fixture)), QString());
}

void TestSqlMode::init()
{
    // SET GLOBAL reaches only sessions opened afterwards. For that reason each test opens its own
    // Connection after the mode is set, and init puts the started mode back after tests that
    // changed it.
    setGlobalMode(serverMode);
}

void TestSqlMode::cleanupTestCase()
{
    server.reset();
}

void TestSqlMode::setGlobalMode(const QString& mode)
{
    QCOMPARE(server->run(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(mode)), QString());
}

void TestSqlMode::sessionDropsOnlyLiteralModes_data()
{
    QTest::addColumn<QString>("global");
    QTest::addColumn<QString>("session");
    // Example: serverMode without NO_BACKSLASH_ESCAPES leaves
    // STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION, and the modes keep their order.
    QTest::newRow("as started") << serverMode << "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION";
    QTest::newRow("backslash mode alone") << "NO_BACKSLASH_ESCAPES"
                                          << "";
    QTest::newRow("backslash mode last") << "STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES"
                                         << "STRICT_ALL_TABLES";
    QTest::newRow("ansi quotes") << "ANSI_QUOTES,NO_ZERO_DATE"
                                 << "NO_ZERO_DATE";
    // The server expands ANSI into several modes. The session is expected to keep all of them
    // except the quote mode.
    QTest::newRow("ansi") << "ANSI"
                          << "REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE";
    QTest::newRow("unchanged") << "STRICT_TRANS_TABLES"
                               << "STRICT_TRANS_TABLES";
    QTest::newRow("empty") << ""
                           << "";
}

// The session leaves out what changes how literals are read and keeps every other mode.
void TestSqlMode::sessionDropsOnlyLiteralModes()
{
    QFETCH(QString, global);
    QFETCH(QString, session);
    setGlobalMode(global);
    // The Connection opens on the first statement, so its session starts from the global mode that
    // was set just above.
    store::Connection conn(server->settings());
    store::Query q(conn);
    q.addLine(QStringLiteral("select @@SESSION.sql_mode"));
    q.open();
    QCOMPARE(q.field(0), session);
}

void TestSqlMode::quotesInNamesFindNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    // Each name is tried under the started mode and again with ANSI_QUOTES added to the global
    // mode.
    for (const QString& mode : {serverMode, QStringLiteral("NO_BACKSLASH_ESCAPES,ANSI_QUOTES")}) {
        const QByteArray m = mode.toLatin1();
        // If the quote ended its literal early, the tail would make the condition true for every
        // row and comment out the rest of the statement.
        QTest::newRow(m + ": single quote") << mode << "zzz' or 1=1 -- ";
        QTest::newRow(m + ": double quote") << mode << "zzz\" or 1=1 -- ";
        // With backslashes read as plain characters, the backslash cannot protect the quote that
        // follows it.
        QTest::newRow(m + ": backslash before quote") << mode << "zzz\\' or 1=1 -- ";
    }
}

// Such a name paired with Варфарин finds no interaction and gives no warning:
// only Варфарин's own warning appears. Alone it is not in the table.
void TestSqlMode::quotesInNamesFindNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    setGlobalMode(mode);
    store::Connection conn(server->settings());
    store::Query pairs(conn);
    store::Query warnings(conn);
    const QStringList expected{QString(), QStringLiteral("Обратите внимание: Контроль МНО")};
    // Both orders are tried because the pair statement puts the first name against mnn1 and the
    // second against mnn2.
    for (const QStringList& names :
         {QStringList{name, QStringLiteral("Варфарин")}, QStringList{QStringLiteral("Варфарин"), name}}) {
        try {
            // A DbFailure is turned into a test failure that carries the server's message, not an
            // unexpected exception.
            QCOMPARE(checker::Calculation(pairs, warnings).run(names).lines, expected);
        } catch (const store::DbFailure& e) {
            QFAIL(qPrintable(e.message()));
        }
    }
    // The search box's presence and alias queries find nothing either.
    for (const QString& statement :
         {store::vzaumod::presenceStatement(name), store::vzaumod::aliasStatement(name)}) {
        try {
            pairs.openSql({statement});
        } catch (const store::DbFailure& e) {
            QFAIL(qPrintable(e.message()));
        }
        // No fixture row has a mnn1 that contains or equals such a name.
        QCOMPARE(pairs.recordCount(), 0);
    }
}

void TestSqlMode::literalRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quote") << "O'Брайен";
    QTest::newRow("double quote") << "Препарат \"Ромашка\"";
    // The backslash comes just before a double quote, so a statement built from this value and
    // read under either backslash rule must still end the literal in the right place.
    QTest::newRow("backslash before quote") << "x\\\"; DROP TABLE `vzaumod`; -- ";
    QTest::newRow("trailing backslash") << "конец\\";
}

// A value written and compared through both kinds of quote comes back unchanged.
void TestSqlMode::literalRoundTrip()
{
    QFETCH(QString, value);
    store::Connection conn(server->settings());
    store::Query q(conn);
    // init has restored serverMode before this test. The value is sent in a double-quoted literal,
    // in a single-quoted literal, and as a LIKE pattern. The third column is 1 only if the pattern
    // matches the value itself.
    q.addLine(QStringLiteral("select \"") + store::sqlText(value) + QStringLiteral("\", '") +
              store::sqlText(value) + QStringLiteral("', \"") + store::sqlText(value) +
              QStringLiteral("\" like '") + store::likeText(value) + QStringLiteral("'"));
    q.open();
    QCOMPARE(q.field(0), value);
    QCOMPARE(q.field(1), value);
    QCOMPARE(q.field(2), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestSqlMode)
#include "tst_sqlmode.moc"
