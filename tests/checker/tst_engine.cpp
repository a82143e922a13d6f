// The storage of the interaction table on a server run with the shipped
// option file: crash safety, keys, the order in which a scan returns rows
// (the calculation uses the first row of each statement), and the query cache
// that answers a recalculation.
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "support/TestServer.h"

#include <QAtomicInt>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <memory>

using checker::Calculation;

// Registers Calculation::Strategy with the meta-type system so it can be a QTest data column and
// be read back with QFETCH in writeDropsCachedResults.
Q_DECLARE_METATYPE(Calculation::Strategy)

namespace
{

// Puts the result of store::sqlText between double quotes, so every statement built here uses
// double-quoted string literals.
QString literal(const QString& value)
{
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
}

// Builds a one-row insert that names all five columns, so it does not depend on the table's column
// order.
QString insertRow(int id, const QString& mnn1, const QString& mnn2, const QString& effect,
                  const QString& field4)
{
    return QStringLiteral(
               "insert into `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) values (%1,%2,%3,%4,%5)")
        .arg(QString::number(id), literal(mnn1), literal(mnn2), literal(effect), literal(field4));
}

// Rows over a small set of names built from shared syllables, so that parts
// of names match many rows and the first of several matching rows decides a
// line. Effects are 60 to 255 letters long.
QStringList syntheticRows(int rows, QStringList& names)
{
    // A fixed seed makes the names, rows and derived selections the same on every run, which keeps
    // the compared lines reproducible.
    QRandomGenerator rng(4711);
    const QStringList syllables =
        QString::fromUtf8("ам ло ди пин ме та зо про кар ве фу ро ци ва рин те кло фен ок са")
            .split(QLatin1Char(' '));
    const QStringList words =
        QString::fromUtf8("усиление ослабление действия риск кровотечения повышение концентрации угнетение "
                          "гипокалиемия аритмии снижение выведения контроль дозы")
            .split(QLatin1Char(' '));
    names.clear();
    // Draws names of 2 to 4 syllables, because bounded(3) yields 0 to 2, and skips repeats until
    // 300 distinct names exist.
    while (names.size() < 300) {
        QString name;
        for (int i = 0, parts = 2 + int(rng.bounded(3)); i < parts; ++i)
            name += syllables.at(int(rng.bounded(syllables.size())));
        name[0] = name.at(0).toUpper();
        if (!names.contains(name))
            names.append(name);
    }
    const auto effect = [&] {
        // bounded(196) yields 0 to 195, so the length is 60 to 255. Whole words are appended until
        // the text is at least that long, then it is cut to exactly that length.
        const int length = 60 + int(rng.bounded(196));
        QString text;
        while (text.size() < length)
            text += words.at(int(rng.bounded(words.size()))) + QLatin1Char(' ');
        return text.left(length);
    };
    QStringList statements;
    QStringList values;
    for (int id = 1; id <= rows; ++id) {
        const QString mnn1 = names.at(int(rng.bounded(names.size())));
        // kind is 0 to 99. Values 0 and 1 (2%) give a row with mnn2 "*", a name in field4 and no
        // effect. Values 2 to 5 (4%) give an effect with field4 "*" and an empty mnn2. Everything
        // else is an ordinary pair with an effect.
        const quint32 kind = rng.bounded(100);
        QString mnn2, text, field4;
        if (kind < 2) {
            mnn2 = QStringLiteral("*");
            field4 = names.at(int(rng.bounded(names.size())));
        } else if (kind < 6) {
            text = effect();
            field4 = QStringLiteral("*");
        } else {
            mnn2 = names.at(int(rng.bounded(names.size())));
            text = effect();
        }
        values << QStringLiteral("(%1,%2,%3,%4,%5)")
                      .arg(QString::number(id), literal(mnn1), literal(mnn2), literal(text), literal(field4));
        // Rows are sent 500 per statement. For example, 10,000 rows become 20 statements; the id
        // == rows test flushes a shorter last batch.
        if (values.size() == 500 || id == rows) {
            // This insert has no column list, so it fills the table's columns in order, and each
            // value tuple follows the order insertRow names.
            statements << QStringLiteral("insert into `vzaumod` values ") + values.join(QLatin1Char(','));
            values.clear();
        }
    }
    return statements;
}

} // namespace

// QTest runs the slots in declaration order. init empties vzaumod before each one, and all of them
// share server and conn.
class TestEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void tablesAndSettings();
    void duplicateIdRefused();
    void scanReturnsRowsInIdOrder();
    void sameLinesAsInnoDB_data();
    void sameLinesAsInnoDB();
    void recalculationFromTheCache();
    void writeDropsCachedResults_data();
    void writeDropsCachedResults();
    void killedDuringAppendsLosesNothing();

private:
    QString scalar(const QString& sql);
    void exec(const QString& sql);
    // Without an explicit strategy, calculations use Candidates; the cache tests pass Plain where
    // they need it.
    QStringList calculate(const QStringList& names,
                          Calculation::Strategy strategy = Calculation::Strategy::Candidates);
    long long status(const char* name);
    void recreateVzaumod(const QString& engine);

    std::unique_ptr<TestServer> server;
    // Replaced after the server restart in killedDuringAppendsLosesNothing, because the old
    // connection belongs to the killed server.
    std::unique_ptr<store::Connection> conn;
};

// Runs before the first test: starts a server with the shipped tuning and opens the connection
// that every helper below shares through conn.
void TestEngine::initTestCase()
{
    server = std::make_unique<TestServer>(TestServer::Tuning::Shipped);
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestEngine::cleanupTestCase()
{
    // The connection is released before the server it talks to is stopped.
    conn.reset();
    server.reset();
}

void TestEngine::init()
{
    REQUIRE_SERVER(*server);
    // Each test starts with an empty vzaumod, so ids from 1 are free and counts start at zero. The
    // mail table is not touched here.
    exec(QStringLiteral("truncate table `vzaumod`"));
}

// Returns field 0 of the first row of the result as text.
QString TestEngine::scalar(const QString& sql)
{
    store::Query q(*conn);
    q.addLine(sql);
    q.open();
    return q.field(0);
}

void TestEngine::exec(const QString& sql)
{
    store::Query q(*conn);
    q.addLine(sql);
    q.execSql();
}

// Gives Calculation two separate queries, one for pairs and one for warnings, and keeps only the
// produced lines.
QStringList TestEngine::calculate(const QStringList& names, Calculation::Strategy strategy)
{
    store::Query pairs(*conn);
    store::Query warnings(*conn);
    return Calculation(pairs, warnings, strategy).run(names).lines;
}

long long TestEngine::status(const char* name)
{
    store::Query q(*conn);
    // In the result of show global status, column 0 holds the variable name and column 1 its
    // value, which is what is returned.
    q.addLine(QStringLiteral("show global status like '%1'").arg(QLatin1String(name)));
    q.open();
    return q.field(1).toLongLong();
}

// vzaumod as db/schema.sql makes it, or the same columns in another engine.
void TestEngine::recreateVzaumod(const QString& engine)
{
    // Dropping and recreating the table from db/schema.sql makes its definition match the shipped
    // schema, not whatever an earlier test left.
    exec(QStringLiteral("drop table if exists `vzaumod`"));
    QFile f(TestServer::sourceDir() + QStringLiteral("/db/schema.sql"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString schema = QString::fromUtf8(f.readAll());
    const qsizetype start = schema.indexOf(QStringLiteral("CREATE TABLE IF NOT EXISTS `vzaumod`"));
    QVERIFY(start >= 0);
    // Takes the statement from CREATE TABLE up to its terminating semicolon, without the
    // semicolon.
    QString create = schema.mid(start, schema.indexOf(QLatin1Char(';'), start) - start);
    // With an empty engine, the schema's own engine and options are kept. Otherwise everything
    // from ENGINE= onward is replaced by the given engine and the cp1251 charset and collation.
    if (!engine.isEmpty()) {
        const qsizetype at = create.indexOf(QStringLiteral("ENGINE="));
        create = create.left(at) + QStringLiteral("ENGINE=") + engine +
                 QStringLiteral(" DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci");
    }
    exec(create);
}

void TestEngine::tablesAndSettings()
{
    // Lists each table of adverse_l as name:engine:options, ordered by name, in one string, so a
    // failure message shows all of them at once.
    const QString engines =
        QStringLiteral("select group_concat(concat(table_name, ':', engine, ':', create_options) "
                       "order by table_name) from information_schema.tables "
                       "where table_schema = 'adverse_l'");
    const QString tables = scalar(engines);
    QVERIFY2(tables.contains(QStringLiteral("vzaumod:Aria:")), qPrintable(tables));
    QVERIFY2(tables.contains(QStringLiteral("transactional=1")), qPrintable(tables));
    QVERIFY2(tables.contains(QStringLiteral("info:InnoDB")), qPrintable(tables));
    QVERIFY2(tables.contains(QStringLiteral("mail:InnoDB")), qPrintable(tables));
    // The cache must be on and at least 16 MiB (16,777,216 bytes), and InnoDB must flush its log
    // at every commit.
    QCOMPARE(scalar(QStringLiteral("select @@query_cache_type")), QStringLiteral("ON"));
    QVERIFY(scalar(QStringLiteral("select @@query_cache_size")).toLongLong() >= 16 * 1024 * 1024);
    QCOMPARE(scalar(QStringLiteral("select @@innodb_flush_log_at_trx_commit")), QStringLiteral("1"));
}

void TestEngine::duplicateIdRefused()
{
    // The second insert reuses id 7. It must throw DbFailure with the server's "Duplicate entry"
    // message and leave the count at 1.
    exec(insertRow(7, QStringLiteral("Варфарин"), QStringLiteral("Ибупрофен"), QStringLiteral("Риск"),
                   QString()));
    try {
        exec(insertRow(7, QStringLiteral("Другой"), QStringLiteral("Ряд"), QString(), QString()));
        QFAIL("a second row with the same id was accepted");
    } catch (const store::DbFailure& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Duplicate entry")), qPrintable(e.message()));
    }
    QCOMPARE(scalar(QStringLiteral("select count(*) from `vzaumod`")), QStringLiteral("1"));
}

// Rows appended one by one in increasing id order, of every length, come back
// from a scan in id order: the order in which the first row is chosen.
void TestEngine::scanReturnsRowsInIdOrder()
{
    // text(min) is min to 255 copies of one letter picked by id % 32 from the 32 letters starting
    // at U+0430. For example, id 33 uses U+0431. mnn1 and mnn2 get at least one letter, and the
    // effect may be empty.
    QRandomGenerator rng(17);
    for (int id = 1; id <= 600; ++id) {
        const auto text = [&](int min) {
            return QString(min + int(rng.bounded(256 - min)), QChar(0x0430 + id % 32));
        };
        exec(insertRow(id, text(1), text(1), text(0), QString()));
    }
    store::Query q(*conn);
    q.addLine(QStringLiteral("select `id` from `vzaumod`"));
    q.open();
    // All 600 rows must come back, and the ids must read 1, 2, … 600 with no gap or reordering.
    QCOMPARE(q.recordCount(), 600);
    int expected = 1;
    for (; !q.eof(); q.next())
        QCOMPARE(q.field(0).toInt(), expected++);
}

void TestEngine::sameLinesAsInnoDB_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QList<QStringList>>("selections");

    // Sample selections include name fragments and a name given twice, so partial matches and
    // duplicates are compared too.
    QTest::newRow("sample data") << QStringLiteral("sample")
                                 << QList<QStringList>{{"Варфарин", "Ацетилсалициловая кислота", "Ибупрофен",
                                                        "Амиодарон", "Флуконазол"},
                                                       {"Симвастатин", "Кларитромицин", "Дигоксин",
                                                        "Верапамил", "Лития карбонат"},
                                                       {"ин", "ол", "кислота", "фарин", "Ам", "Ди"},
                                                       {"Аспирин", "Но-шпа", "Варфарин", "Варфарин"}};
    QTest::newRow("10,000 synthetic rows")
        << QStringLiteral("synthetic")
        << QList<QStringList>{{"Ам", "Про", "Ве", "Фу", "Кар"},
                              {"ам", "ро", "та", "рин", "фен", "ок", "са", "ме"},
                              {"Тека", "Амло", "Кло", "Ди", "Вефу", "Ципин", "Зо", "Са", "Ок", "Рова"}};
}

// The same rows in an InnoDB table (as data folders of earlier builds hold
// them) and in the table as shipped give the same lines.
void TestEngine::sameLinesAsInnoDB()
{
    QFETCH(QString, data);
    QFETCH(QList<QStringList>, selections);

    QStringList fill;
    if (data == QStringLiteral("synthetic")) {
        QStringList names;
        fill = syntheticRows(10000, names);
        // Adds six selections taken from the synthetic names: i = 0 takes names 0–4, i = 1 takes
        // 40–49, up to i = 5 with 200–229. That stays inside the 300 names.
        for (int i = 0; i < 6; ++i)
            selections.append(names.mid(i * 40, 5 + 5 * i));
    }
    // lines[0] holds the results from the table as shipped (empty engine), and lines[1] holds the
    // results from the same rows in InnoDB.
    QList<QStringList> lines[2];
    const QStringList engines{QString(), QStringLiteral("InnoDB")};
    for (int e = 0; e < 2; ++e) {
        recreateVzaumod(engines.at(e));
        // When there is no synthetic fill, the sample data file is loaded. runFile returns an
        // empty string when it succeeds.
        if (fill.isEmpty())
            QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/sample-data.sql")),
                     QString());
        for (const QString& statement : fill)
            exec(statement);
        for (const QStringList& names : selections)
            lines[e].append(calculate(names));
    }
    // Leaves the shipped table definition in place for the tests that follow.
    recreateVzaumod(QString());

    int found = 0;
    for (int s = 0; s < selections.size(); ++s) {
        QCOMPARE(lines[0].at(s), lines[1].at(s));
        found += lines[0].at(s).size();
    }
    // Requires more than 20 lines in total, so matching results cannot come from selections that
    // find almost nothing.
    QVERIFY2(found > 20, "the selections find too little to compare");
}

void TestEngine::recalculationFromTheCache()
{
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/sample-data.sql")), QString());
    const QStringList names{"Варфарин", "Ацетилсалициловая кислота", "Симвастатин", "Кларитромицин",
                            "Лития карбонат"};
    const auto plain = Calculation::Strategy::Plain;
    const QStringList first = calculate(names, plain);
    QVERIFY(!first.isEmpty());
    // The counter is read after the first calculation, so only hits from the repeated run are
    // counted.
    const long long hits = status("Qcache_hits");
    QCOMPARE(calculate(names, plain), first);
    // Every one of the 10 pair and 5 warning statements came from the cache.
    QCOMPARE(status("Qcache_hits") - hits, 15LL);
}

// A row appended (as a synchronisation does) is found by the next
// calculation although the same statements were answered from the cache.
void TestEngine::writeDropsCachedResults_data()
{
    QTest::addColumn<Calculation::Strategy>("strategy");
    QTest::newRow("plain") << Calculation::Strategy::Plain;
    QTest::newRow("candidates") << Calculation::Strategy::Candidates;
}

void TestEngine::writeDropsCachedResults()
{
    QFETCH(Calculation::Strategy, strategy);
    exec(insertRow(1, QStringLiteral("Варфарин"), QStringLiteral("Ибупрофен"), QStringLiteral("Кровотечение"),
                   QString()));
    const QStringList names{"Варфарин", "Ибупрофен", "Кеторолак"};
    const QStringList before{"- Варфарин + Ибупрофен => Кровотечение"};
    // The second identical calculation can be answered from the cache, which the later inserts
    // must then make stale.
    QCOMPARE(calculate(names, strategy), before);
    QCOMPARE(calculate(names, strategy), before);

    exec(insertRow(2, QStringLiteral("Ибупрофен"), QStringLiteral("Кеторолак"), QStringLiteral("Язва"),
                   QString()));
    exec(insertRow(3, QStringLiteral("Кеторолак"), QString(), QStringLiteral("Не дольше 5 дней"),
                   QStringLiteral("*")));
    // The two pair lines come first, then an empty line, then the warning taken from row 3, which
    // has an empty mnn2 and field4 "*".
    QCOMPARE(calculate(names, strategy),
             (QStringList{"- Варфарин + Ибупрофен => Кровотечение", "- Ибупрофен + Кеторолак => Язва", "",
                          "Обратите внимание: Не дольше 5 дней"}));
}

namespace
{
// Appends rows one by one, each its own autocommitted statement, to vzaumod
// and to mail, until a statement fails; counts the acknowledged ones.
class Appender : public QThread
{
public:
    explicit Appender(const store::ConnectionSettings& s) : m_settings(s) {}
    // Written only by the thread with release order and read with acquire, so a value seen by the
    // test means those rows were confirmed.
    QAtomicInt acknowledged; // vzaumod rows 1..acknowledged were confirmed
    // Set by the thread and read only after wait() returns.
    QString error;

protected:
    void run() override
    {
        {
            // Uses its own named connection, because a QSqlDatabase connection may only be used in
            // the thread that created it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("appender"));
            db.setHostName(m_settings.host);
            db.setPort(m_settings.port);
            db.setUserName(m_settings.user);
            db.setDatabaseName(m_settings.database);
            if (!db.open()) {
                error = db.lastError().text();
            } else {
                QSqlQuery q(db);
                // The same 200-letter text that the check after the restart compares with
                // repeat('э', 200).
                const QString effect(200, QChar(0x044D));
                // For each id, the vzaumod row is inserted before the mail row, and the id is
                // acknowledged only after both succeed. The loop ends only when a statement fails.
                for (int id = 1;; ++id) {
                    if (!q.exec(insertRow(id, QStringLiteral("Препарат %1").arg(id), QStringLiteral("Другой"),
                                          effect, QString()))) {
                        error = q.lastError().text();
                        break;
                    }
                    if (!q.exec(
                            QStringLiteral("insert into `mail` (`gorod`, `text_`) values (\"%1\", \"%2\")")
                                .arg(id)
                                .arg(effect))) {
                        error = q.lastError().text();
                        break;
                    }
                    acknowledged.storeRelease(id);
                }
            }
        }
        // The inner scope has already destroyed db and q, so removing the connection does not find
        // it still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("appender"));
    }

private:
    store::ConnectionSettings m_settings;
};
} // namespace

// A server killed in the middle of appends keeps every acknowledged row, the
// table opens and checks cleanly, and appending goes on.
void TestEngine::killedDuringAppendsLosesNothing()
{
    // init clears only vzaumod, so mail is emptied here for the later mail count to mean anything.
    exec(QStringLiteral("delete from `mail`"));
    // The test's own connection is closed before the kill; a new one is opened after the restart.
    conn->close();
    Appender appender(server->settings());
    appender.start();
    // Waits up to 60 seconds for at least 150 confirmed rows, so the kill lands in the middle of
    // steady appends.
    QTRY_VERIFY_WITH_TIMEOUT(appender.acknowledged.loadAcquire() >= 150, 60000);
    server->kill();
    QVERIFY(appender.wait(60000));
    const int acknowledged = appender.acknowledged.loadAcquire();
    // A non-empty error shows the thread stopped because a statement failed, not for some other
    // reason.
    QVERIFY2(!appender.error.isEmpty(), "the appends went on after the server was killed");

    QCOMPARE(server->restart(), QString());
    conn = std::make_unique<store::Connection>(server->settings());

    // Column 3 of the check table result is the message text; every row for both tables must read
    // OK.
    store::Query check(*conn);
    check.addLine(QStringLiteral("check table `vzaumod`, `mail`"));
    check.open();
    for (; !check.eof(); check.next())
        QCOMPARE(check.field(3), QStringLiteral("OK"));

    // Every acknowledged row is there; the one in flight may or may not be.
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from `vzaumod` where `id` <= %1").arg(acknowledged)).toInt(),
        acknowledged);
    // At most one row past the acknowledged ones may exist: the insert that was in flight.
    QVERIFY(scalar(QStringLiteral("select max(`id`) from `vzaumod`")).toInt() <= acknowledged + 1);
    // The mail row for the in-flight id may be missing even if its vzaumod row survived, so only a
    // lower bound holds here.
    QVERIFY(scalar(QStringLiteral("select count(*) from `mail`")).toInt() >= acknowledged);
    QCOMPARE(scalar(QStringLiteral("select count(*) from `vzaumod` where `effect` <> repeat('э', 200)")),
             QStringLiteral("0"));

    // Appending after the restart must work: the next id is accepted, reusing it is refused, and a
    // calculation finds the new row.
    const int next = scalar(QStringLiteral("select max(`id`) from `vzaumod`")).toInt() + 1;
    exec(insertRow(next, QStringLiteral("После сбоя"), QStringLiteral("Другой"), QStringLiteral("Новый"),
                   QString()));
    QVERIFY_THROWS_EXCEPTION(store::DbFailure,
                             exec(insertRow(next, QStringLiteral("Дубль"), QString(), QString(), QString())));
    QCOMPARE(calculate({"После сбоя", "Другой"}), QStringList{"- После сбоя + Другой => Новый"});
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
