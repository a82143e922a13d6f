// The reads that keep large results out of memory against the plain
// statements on the same server, over random tables: the completion data read
// as the rows arrive (store::RowStream), the browser's result read a page at a
// time (store::KeyedResult) with its medicine count from the server's
// weights. Whatever the table holds and however its rows lie, they must give
// what the plain statements give: the same values in the same order, the same
// rows, the same counts. Then the ways out: another collation, no primary key,
// failing statements, a connection that breaks, pages the server cannot give.
//
// SELVARIN_LARGE_SEEDS=<n> runs n random tables instead of the usual number.
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/DistinctValues.h"
#include "store/KeyedResult.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/SqlText.h"
#include "store/Vzaumod.h"
#include "support/TestServer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <set>

using store::DistinctValues;
using store::KeyedResult;
using store::Query;
using store::RowStream;

namespace
{

const QStringList bases = {
    QStringLiteral("Варфарин"),
    QStringLiteral("Аспирин"),
    QStringLiteral("Дигоксин"),
    QStringLiteral("Ёлочный экстракт"),
    QStringLiteral("Ежевика"),
    QStringLiteral("Натрия_хлорид"),
    QStringLiteral("Раствор 5%"),
    QStringLiteral("О'Брайен"),
    QStringLiteral("Препарат \"А\""),
    QStringLiteral("Обратная\\черта"),
    QStringLiteral("Latin Name"),
    QStringLiteral("Ибупрофен"),
    QStringLiteral("a"),
    QStringLiteral("Варфарин натрия"),
    QStringLiteral("Вар"),
};

QString pick(QRandomGenerator& rng, const QStringList& list)
{
    return list.at(int(rng.bounded(int(list.size()))));
}

// A value of mnn1: a base name in some letter case, with blanks, a
// no-break space or a tab after it, a prefix, empty.
QString randomName(QRandomGenerator& rng)
{
    const QString base = pick(rng, bases);
    switch (rng.bounded(24)) {
    case 0:
        return base.toUpper();
    case 1:
        return base.toLower();
    case 2:
        return base + QLatin1Char(' ');
    case 3:
        return base + QStringLiteral("  ");
    case 4:
        return base + QChar(0x00A0);
    case 5:
        return base + QLatin1Char('\t');
    case 6:
        return base.left(1 + int(rng.bounded(int(base.size()))));
    case 7:
        return QString();
    case 8:
        return QStringLiteral(" ") + base;
    case 9: {
        QString mixed = base;
        for (qsizetype i = 0; i < mixed.size(); ++i)
            if (rng.bounded(2))
                mixed[i] = mixed.at(i).toUpper();
        return mixed;
    }
    default:
        return base;
    }
}

QString randomText(QRandomGenerator& rng)
{
    QString text;
    const int words = int(rng.bounded(12));
    for (int i = 0; i < words; ++i)
        text += pick(rng, bases) + QLatin1Char(' ');
    return text.left(255);
}

QString scalar(Query& q, const QString& sql)
{
    q.openSql({sql});
    const QString value = q.field(0);
    q.close();
    return value;
}

// Every cell of the plain result, row after row.
struct Plain {
    QStringList fields;
    QVector<QString> cells;
    int rows = 0;
    QStringList mnn1;
    int medicines = 0;
};

Plain plainRead(store::Connection& connection)
{
    Plain p;
    Query q(connection);
    q.openSql({store::vzaumod::browserStatement()});
    for (int i = 0; i < q.columnCount(); ++i)
        p.fields << q.fieldName(i);
    p.cells = q.readAll();
    p.rows = p.fields.isEmpty() ? 0 : int(p.cells.size() / p.fields.size());
    for (int row = 0; row < p.rows; ++row)
        p.mnn1 << p.cells.at(qsizetype(row) * p.fields.size() + 1);
    q.openSql({store::vzaumod::medicineCountStatement()});
    p.medicines = q.recordCount();
    return p;
}

// The first row of each value, by exact comparison: what a search through
// every row finds first.
void compareDistinct(const DistinctValues& got, const QStringList& rows)
{
    QCOMPARE(got.rowCount(), int(rows.size()));
    QStringList values;
    QList<int> firstRows;
    QSet<QString> seen;
    for (int row = 0; row < rows.size(); ++row) {
        if (!seen.contains(rows.at(row))) {
            seen.insert(rows.at(row));
            values << rows.at(row);
            firstRows << row;
        }
    }
    QCOMPARE(got.values(), values);
    QList<int> gotRows;
    for (int i = 0; i < got.size(); ++i)
        gotRows << got.firstRow(i);
    QCOMPARE(gotRows, firstRows);
}

} // namespace

class TestLargeResults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void manyDistinctValues();
    void randomTables_data();
    void randomTables();
    void weightsGroupAsTheServerDoes();
    void otherCollationAsksTheServer();
    void withoutPrimaryKeyReadsWhole();
    void failuresAsAQueryGivesThem_data();
    void failuresAsAQueryGivesThem();
    void openFailureLeavesItClosed();
    void throwingReaderLeavesConnectionUsable();
    void abandonedReadEndsAtOnce();
    void brokenConnectionDuringTheRead();
    void pageTheServerCannotGive();

private:
    // Fills vzaumod at random; returns the number of rows.
    int fillRandom(QRandomGenerator& rng, int rows);

    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
};

void TestLargeResults::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestLargeResults::init()
{
    QCOMPARE(server->run(QStringLiteral("DROP TABLE IF EXISTS vzaumod;")), QString());
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
}

void TestLargeResults::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

int TestLargeResults::fillRandom(QRandomGenerator& rng, int rows)
{
    Query q(*conn);
    // Ids far apart, inserted in random order.
    std::set<int> used;
    QList<int> ids;
    while (ids.size() < rows) {
        const int id = 1 + int(rng.bounded(1000000));
        if (used.insert(id).second)
            ids << id;
    }
    const auto insert = [&](const QList<int>& which) {
        for (qsizetype from = 0; from < which.size(); from += 50) {
            QStringList values;
            for (qsizetype i = from; i < std::min(which.size(), from + 50); ++i) {
                const quint32 kind = rng.bounded(10);
                values << store::valueList({QString::number(which.at(i)), randomName(rng),
                                            kind == 0 ? QStringLiteral("*") : randomName(rng),
                                            randomText(rng),
                                            kind == 1   ? QStringLiteral("*")
                                            : kind == 0 ? randomName(rng)
                                                        : QString()});
            }
            q.execSql(
                {QStringLiteral("insert into `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) values ") +
                 values.join(QLatin1Char(','))});
        }
    };
    insert(ids);
    // Rows deleted and others added: new rows take the room of old ones, and
    // rows made longer may move, so the table's order is neither the order
    // of the ids nor that of the inserts.
    if (rows > 4 && rng.bounded(2)) {
        QStringList gone;
        for (int i = 0; i < rows / 4; ++i)
            gone << QString::number(ids.at(int(rng.bounded(int(ids.size())))));
        q.execSql({QStringLiteral("delete from `vzaumod` where `id` in (") + gone.join(QLatin1Char(',')) +
                   QLatin1Char(')')});
        q.execSql({QStringLiteral("update `vzaumod` set `effect` = concat(`effect`, repeat('ы', 100)) "
                                  "where `id` % 3 = 0")});
        QList<int> more;
        while (more.size() < rows / 3) {
            const int id = 1 + int(rng.bounded(1000000));
            if (used.insert(id).second)
                more << id;
        }
        insert(more);
    }
    return scalar(q, QStringLiteral("select count(*) from `vzaumod`")).toInt();
}

// Tens of thousands of values, each a few times, in random order: each once,
// in the order of its first row, with that row.
void TestLargeResults::manyDistinctValues()
{
    QRandomGenerator rng(11);
    QStringList rows;
    for (int i = 0; i < 60000; ++i)
        rows << QStringLiteral("Препарат %1").arg(rng.bounded(20000)) +
                    (rng.bounded(10) == 0 ? QStringLiteral(" ") : QString());
    compareDistinct(DistinctValues::of(rows), rows);
    QCOMPARE(DistinctValues().rowCount(), 0);
    QCOMPARE(DistinctValues::of({}).size(), 0);
    compareDistinct(DistinctValues::of({QString(), QString(), QStringLiteral("ё")}), {"", "", "ё"});
}

void TestLargeResults::randomTables_data()
{
    QTest::addColumn<quint32>("seed");
    const int seeds = qEnvironmentVariableIsSet("SELVARIN_LARGE_SEEDS")
                          ? qEnvironmentVariableIntValue("SELVARIN_LARGE_SEEDS")
                          : 24;
    for (int s = 1; s <= seeds; ++s)
        QTest::addRow("seed %d", s) << quint32(s);
}

// The completion data and the browser's result over a random table, on Aria
// and on InnoDB, with and without an index on mnn1, against the plain
// statements.
void TestLargeResults::randomTables()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    if (seed % 3 == 0)
        // The table of the data folders of older builds.
        QCOMPARE(server->run(
                     QStringLiteral("DROP TABLE vzaumod; CREATE TABLE vzaumod (`id` INT NOT NULL, "
                                    "`mnn1` VARCHAR(255) NOT NULL DEFAULT '', `mnn2` VARCHAR(255) NOT NULL "
                                    "DEFAULT '', `effect` VARCHAR(255) NOT NULL DEFAULT '', `Поле4` "
                                    "VARCHAR(255) NOT NULL DEFAULT '', PRIMARY KEY (`id`)) ENGINE=InnoDB "
                                    "DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;")),
                 QString());
    // An index on mnn1 would serve mnn1 (and on InnoDB id with it) in the
    // order of the index: the reads keep to the table's own order.
    if (seed % 5 == 0)
        QCOMPARE(server->run(QStringLiteral("ALTER TABLE vzaumod ADD INDEX (`mnn1`);")), QString());
    // Now and then an empty table and a table of one row.
    const int wanted = seed % 8 == 1 ? 0 : seed % 8 == 2 ? 1 : int(rng.bounded(400));
    const int rows = fillRandom(rng, wanted);
    const Plain plain = plainRead(*conn);
    QCOMPARE(plain.rows, rows);

    // The completion data: every mnn1 in the whole table's order.
    compareDistinct(RowStream::distinctValues(*conn, store::vzaumod::completionStatement()), plain.mnn1);

    // The browser's result, read a few rows to a page and a few pages kept.
    KeyedResult::Definition definition = store::vzaumod::browserResult();
    definition.pageRows = 1 + int(rng.bounded(13));
    definition.pagesKept = 1 + int(rng.bounded(4));
    KeyedResult result(*conn, definition);
    result.open();
    QVERIFY(result.isOpen());
    QVERIFY(result.paged());
    QCOMPARE(result.recordCount(), plain.rows);
    QCOMPARE(result.rowCount(), plain.rows);
    QCOMPARE(result.fieldNames(), plain.fields);
    // The medicine count without the server's grouping, the same number.
    QCOMPARE(result.groupCount(), plain.medicines);
    compareDistinct(result.takeSearchValues(), plain.mnn1);
    // Every cell, the rows visited in random order (pages read and dropped).
    QList<int> order(plain.rows);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    const int fields = int(plain.fields.size());
    for (int row : order) {
        for (int field = 0; field < fields; ++field)
            QCOMPARE(result.text(row, field), plain.cells.at(qsizetype(row) * fields + field));
    }
    // Outside the result: nothing.
    QCOMPARE(result.text(plain.rows, 0), QString());
    QCOMPARE(result.text(0, fields), QString());
}

// The medicine count from the weights: two values fall into one group of
// "group by `mnn1`" exactly when their weights under cp1251_general_ci are
// equal once the weights of trailing blanks are dropped. Every character of
// the code page alone, after a letter, and with blanks after it.
void TestLargeResults::weightsGroupAsTheServerDoes()
{
    QStringList values;
    QString sql = QStringLiteral("CREATE TEMPORARY TABLE w (s VARCHAR(20) NOT NULL) "
                                 "CHARACTER SET cp1251 COLLATE cp1251_general_ci;"
                                 "INSERT INTO w VALUES ('')");
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == 0x98) // no character in cp1251
            continue;
        const QString c = QStringLiteral("x'%1'").arg(byte, 2, 16, QLatin1Char('0'));
        for (const QString& form :
             {QStringLiteral("%1"), QStringLiteral("concat(%1, ' ')"), QStringLiteral("concat(%1, '  ')"),
              QStringLiteral("concat('a', %1)"), QStringLiteral("concat(x'a8', %1, ' ')"),
              QStringLiteral("concat(' ', %1)")})
            sql += QStringLiteral(",(convert(") + form.arg(c) + QStringLiteral(" using cp1251))");
    }
    sql += QLatin1Char(';');
    // The groups as the server forms them, and as the weights form them.
    sql += QStringLiteral("SELECT group_concat(hex(s) ORDER BY hex(s)) FROM w GROUP BY s;"
                          "SELECT '--';"
                          "SELECT hex(s), hex(weight_string(s)) FROM w;");
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8mb4"),
                  QStringLiteral("--protocol=tcp"), QStringLiteral("-h127.0.0.1"),
                  QStringLiteral("-P%1").arg(server->port()), QStringLiteral("-uroot"), QStringLiteral("-N"),
                  QStringLiteral("-B"), QStringLiteral("adverse_l")});
    QVERIFY(client.waitForStarted());
    client.write(sql.toUtf8());
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(client.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype split = lines.indexOf(QStringLiteral("--"));
    QVERIFY(split > 0);

    std::set<std::set<QString>> serverGroups;
    for (qsizetype i = 0; i < split; ++i) {
        const QStringList members = lines.at(i).split(QLatin1Char(','));
        serverGroups.insert(std::set<QString>(members.begin(), members.end()));
    }
    std::map<QString, std::set<QString>> byWeight;
    for (qsizetype i = split + 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 2);
        QString weight = fields.at(1);
        while (weight.endsWith(QStringLiteral("20")) && weight.size() % 2 == 0)
            weight.chop(2);
        byWeight[weight].insert(fields.at(0));
    }
    std::set<std::set<QString>> weightGroups;
    for (const auto& [weight, members] : byWeight)
        weightGroups.insert(members);
    QVERIFY(serverGroups.size() > 200);
    QVERIFY(serverGroups == weightGroups);
}

// Under another collation the weights count nothing: the count is left to
// the server's grouping. The rows are still read a page at a time.
void TestLargeResults::otherCollationAsksTheServer()
{
    QCOMPARE(server->run(QStringLiteral(
                 "ALTER TABLE vzaumod MODIFY `mnn1` VARCHAR(255) CHARACTER SET utf8mb4 COLLATE "
                 "utf8mb4_unicode_ci NOT NULL DEFAULT '';"
                 "INSERT INTO vzaumod VALUES (1, 'Ёж', '', '', ''), (2, 'ЕЖ', '', '', ''), (3, 'ёж ', '', "
                 "'', '');")),
             QString());
    KeyedResult result(*conn, store::vzaumod::browserResult());
    result.open();
    QVERIFY(result.paged());
    QCOMPARE(result.groupCount(), -1);
    QCOMPARE(result.recordCount(), 3);
    QCOMPARE(result.text(2, 1), QStringLiteral("ёж "));
}

// Without a primary key on id the ids do not identify the rows: the whole
// result is read as the plain statement reads it, and shown the same.
void TestLargeResults::withoutPrimaryKeyReadsWhole()
{
    QCOMPARE(server->run(QStringLiteral("ALTER TABLE vzaumod DROP PRIMARY KEY;"
                                        "INSERT INTO vzaumod VALUES (1, 'Б', '', 'первый', ''), "
                                        "(1, 'А', '', 'второй, тот же id', ''), (2, 'б', '*', '', 'Б');")),
             QString());
    const Plain plain = plainRead(*conn);
    KeyedResult result(*conn, store::vzaumod::browserResult());
    result.open();
    QVERIFY(!result.paged());
    QCOMPARE(result.recordCount(), 3);
    for (int row = 0; row < 3; ++row)
        for (int field = 0; field < 5; ++field)
            QCOMPARE(result.text(row, field), plain.cells.at(row * 5 + field));
    compareDistinct(result.takeSearchValues(), plain.mnn1);
    QCOMPARE(result.groupCount(), -1);
}

void TestLargeResults::failuresAsAQueryGivesThem_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("no such table") << QStringLiteral("select `mnn1` from `vzaumod_gone`");
    QTest::newRow("no such column") << QStringLiteral("select `mnn9` from `vzaumod`");
    QTest::newRow("syntax") << QStringLiteral("select from where");
}

// A failing statement read as its rows arrive fails with the message a Query
// gives for it, and the connection runs the next statement.
void TestLargeResults::failuresAsAQueryGivesThem()
{
    QFETCH(QString, statement);
    QString plain;
    try {
        Query q(*conn);
        q.openSql({statement});
        QFAIL("the statement did not fail");
    } catch (const store::DbFailure& e) {
        plain = e.message();
    }
    try {
        RowStream::read(*conn, statement, [](const RowStream::Row&) {});
        QFAIL("the streamed statement did not fail");
    } catch (const store::DbFailure& e) {
        QCOMPARE(e.message(), plain);
    }
    Query q(*conn);
    QCOMPARE(scalar(q, QStringLiteral("select 1 + 1")), QStringLiteral("2"));
}

void TestLargeResults::openFailureLeavesItClosed()
{
    QCOMPARE(server->run(QStringLiteral("INSERT INTO vzaumod VALUES (1, 'А', '', '', '');")), QString());
    KeyedResult result(*conn, store::vzaumod::browserResult());
    result.open();
    QCOMPARE(result.recordCount(), 1);
    QCOMPARE(server->run(QStringLiteral("RENAME TABLE vzaumod TO vzaumod_gone;")), QString());
    QString message;
    try {
        result.open();
    } catch (const store::DbFailure& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("vzaumod")), qPrintable(message));
    QVERIFY(!result.isOpen());
    QCOMPARE(result.recordCount(), 0);
    QCOMPARE(result.columnCount(), 0);
    QCOMPARE(result.groupCount(), -1);
    QCOMPARE(server->run(QStringLiteral("RENAME TABLE vzaumod_gone TO vzaumod;")), QString());
}

// What the reader throws ends the read; the rest of the result is dropped and
// the connection goes on.
void TestLargeResults::throwingReaderLeavesConnectionUsable()
{
    QRandomGenerator rng(7);
    const int rows = fillRandom(rng, 300);
    int seen = 0;
    try {
        RowStream::read(*conn, store::vzaumod::browserStatement(), [&seen](const RowStream::Row&) {
            if (++seen == 10)
                throw std::runtime_error("enough");
        });
        QFAIL("nothing thrown");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(seen, 10);
    Query q(*conn);
    QCOMPARE(scalar(q, QStringLiteral("select count(*) from `vzaumod`")), QString::number(rows));
}

// What the reader throws ends a read whose rest is abandoned at once: the
// connection is closed (its server session ends then, instead of sending on
// until its write time-out) and opened anew for the next statement.
void TestLargeResults::abandonedReadEndsAtOnce()
{
    QRandomGenerator rng(9);
    const int rows = fillRandom(rng, 300);
    Query q(*conn);
    const QString id = scalar(q, QStringLiteral("select connection_id()"));
    int seen = 0;
    try {
        // Far more than the network holds at once (90,000 rows).
        RowStream::read(
            *conn, QStringLiteral("select * from `vzaumod` a, `vzaumod` b"),
            [&seen](const RowStream::Row&) {
                // By then the server has filled what the network holds.
                if (++seen == 10) {
                    QThread::msleep(300);
                    throw std::runtime_error("enough");
                }
            },
            RowStream::Rest::Abandoned);
        QFAIL("nothing thrown");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(seen, 10);
    QVERIFY(!conn->isOpen());
    store::Connection other(server->settings());
    Query sessions(other);
    const auto gone = [&] {
        sessions.openSql({QStringLiteral("show processlist")});
        for (sessions.first(); !sessions.eof(); sessions.next())
            if (sessions.field(0) == id)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
    QCOMPARE(scalar(q, QStringLiteral("select count(*) from `vzaumod`")), QString::number(rows));
    QVERIFY(scalar(q, QStringLiteral("select connection_id()")) != id);
}

// The connection broken while the rows arrive: the read fails with the
// client library's message, and the next statement opens the connection anew.
void TestLargeResults::brokenConnectionDuringTheRead()
{
    QRandomGenerator rng(8);
    const int rows = fillRandom(rng, 300);
    Query q(*conn);
    const QString id = scalar(q, QStringLiteral("select connection_id()"));
    store::Connection other(server->settings());
    Query killer(other);
    QString message;
    qint64 read = 0;
    try {
        // Far more than the network holds at once (90,000 rows).
        RowStream::read(*conn, QStringLiteral("select * from `vzaumod` a, `vzaumod` b"),
                        [&](const RowStream::Row&) {
                            if (++read == 1)
                                killer.execSql({QStringLiteral("kill connection ") + id});
                        });
    } catch (const store::DbFailure& e) {
        message = e.message();
    }
    QVERIFY2(!message.isEmpty(), qPrintable(QStringLiteral("read %1 rows").arg(read)));
    QVERIFY(read < qint64(rows) * rows);
    QCOMPARE(scalar(q, QStringLiteral("select count(*) from `vzaumod`")), QString::number(rows));
    QVERIFY(scalar(q, QStringLiteral("select connection_id()")) != id);
}

// A page the server cannot give any more shows empty cells; the failure is
// logged and the page is not asked for again while the result stays open.
void TestLargeResults::pageTheServerCannotGive()
{
    QString sql = QStringLiteral("INSERT INTO vzaumod VALUES ");
    for (int id = 1; id <= 30; ++id)
        sql += QStringLiteral("(%1, 'Препарат %1', '', 'Эффект %1', '')%2").arg(id).arg(id < 30 ? ',' : ';');
    QCOMPARE(server->run(sql), QString());
    KeyedResult::Definition definition = store::vzaumod::browserResult();
    definition.pageRows = 10;
    KeyedResult result(*conn, definition);
    result.open();
    QCOMPARE(result.text(0, 1), QStringLiteral("Препарат 1"));
    QCOMPARE(result.pagesRead(), 1);

    server->stop();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("rows 21 to 30 of the result could not be read")));
    QCOMPARE(result.text(25, 1), QString());
    QCOMPARE(result.text(26, 3), QString());
    QCOMPARE(result.pagesRead(), 2);
    // What was read stays.
    QCOMPARE(result.text(9, 3), QStringLiteral("Эффект 10"));
    QCOMPARE(server->restart(), QString());
    // Read anew, the result shows every row again.
    result.open();
    QCOMPARE(result.text(25, 1), QStringLiteral("Препарат 26"));
}

QTEST_GUILESS_MAIN(TestLargeResults)
#include "tst_largeresults.moc"
