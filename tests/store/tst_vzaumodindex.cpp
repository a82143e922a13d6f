// The interaction table's index (store/VzaumodIndex.h) against the table
// itself: after a build, after rows appended the way the synchronisation
// appends them and after whatever another client does, the index holds what
// a scan of the table gives (the keys of every row, every name with the
// position of its first row, the id of every 200th row), or says that it
// cannot be relied on; and building it never changes the order in which a
// scan meets the rows.
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/NameIndex.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"
#include "support/AppendRows.h"
#include "support/TestServer.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>
#include <numeric>

namespace vindex = store::vzaumod::index;

namespace
{

// Names rows draw from, including values that differ only in letter case or a trailing blank, an
// empty string, a quote, a backslash and an underscore, so hashes, hex comparisons and quoting all
// meet values that a loose comparison could merge.
const QStringList names = {
    QStringLiteral("Варфарин"),        QStringLiteral("варфарин"),
    QStringLiteral("Варфарин "),       QStringLiteral("Аспирин"),
    QStringLiteral("Натрия_хлорид"),   QStringLiteral("О'Брайен"),
    QStringLiteral("Обратная\\черта"), QStringLiteral(""),
    QStringLiteral("Дигоксин натрия"),
};

// Puts store::sqlText's result between double quotes, for use inside an insert's values list; it
// depends on the server reading double quotes as string delimiters.
QString literal(const QString& value)
{
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
}

// One row to insert; the effect is derived from the id and the fifth column always goes in empty.
struct Row {
    int id;
    QString mnn1, mnn2;
    QString values() const
    {
        // For id 5 this gives (5,"…","…","эффект 5",''), in the table's column order id, mnn1,
        // mnn2, effect, Поле4.
        return QStringLiteral("(%1,%2,%3,%4,'')")
            .arg(QString::number(id), literal(mnn1), literal(mnn2),
                 literal(QStringLiteral("эффект %1").arg(id)));
    }
};

// Gives each id, in the order passed, two names drawn by rng (mnn1 first, then mnn2), so the same
// seed and ids always give the same rows and a failing test can be repeated.
QList<Row> rows(QRandomGenerator& rng, QList<int> ids)
{
    QList<Row> out;
    for (int id : ids)
        out << Row{id, names.at(int(rng.bounded(int(names.size())))),
                   names.at(int(rng.bounded(int(names.size()))))};
    return out;
}

// Consecutive ids from first: range(251, 1200) gives 251 to 1450; a count of zero gives an empty
// list.
QList<int> range(int first, int count)
{
    QList<int> ids(count);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// What a scan of the table gives, as the index should hold it.
struct Expected {
    // Ids in the order a scan without an index meets them, the order that first_row and pages
    // count in.
    QStringList scanIds;
    QStringList keys;   // id hash1 hash2, by id
    QStringList names1; // hex first_row, by hex
    QStringList names2; // hex
    QStringList pages;  // page id
};

// Runs sql and returns each result row as its fields joined by single spaces; callers that split
// rows back apart select only columns that hold no space, such as hex values and numbers.
QStringList column(store::Connection& c, const QString& sql)
{
    store::Query q(c);
    q.openSql({sql});
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList fields;
        for (int i = 0; i < q.columnCount(); ++i)
            fields << q.field(i);
        out << fields.join(QLatin1Char(' '));
    }
    return out;
}

Expected expected(store::Connection& c)
{
    Expected e;
    // use index () makes the server read the rows in their stored order rather than through the
    // primary key.
    e.scanIds = column(c, QStringLiteral("select `id` from `vzaumod` use index ()"));
    // The hashes are the server's own crc32 of the stored values, sorted by id, as verifyHolds
    // reads vzaumod_keys.
    e.keys =
        column(c, QStringLiteral("select `id`, crc32(`mnn1`), crc32(`mnn2`) from `vzaumod` order by `id`"));
    // Names are taken as hex so comparison is bytewise: values that differ only in case or a
    // trailing blank stay distinct even where the collation treats them as equal.
    const QStringList scan =
        column(c, QStringLiteral("select hex(`mnn1`), hex(`mnn2`), `id` from `vzaumod` use index ()"));
    // A QMap keeps names1 sorted by hex; the value is the zero-based scan position of a name's
    // first row, so if scan rows 0 and 3 hold the same mnn1, only 0 is kept.
    QMap<QString, int> first1;
    QSet<QString> seen2;
    for (int i = 0; i < scan.size(); ++i) {
        const QStringList f = scan.at(i).split(QLatin1Char(' '));
        if (!first1.contains(f.at(0)))
            first1.insert(f.at(0), i);
        // For mnn2 only the set of values is needed, with no position.
        seen2.insert(f.at(1));
        // One page entry per pageRows scanned rows, holding the page number and that row's id;
        // with 200 rows to a page, 450 rows give pages 0, 1 and 2 at scan rows 0, 200 and 400.
        if (i % vindex::pageRows == 0)
            e.pages << QStringLiteral("%1 %2").arg(i / vindex::pageRows).arg(f.at(2));
    }
    for (auto it = first1.cbegin(); it != first1.cend(); ++it)
        e.names1 << it.key() + QLatin1Char(' ') + QString::number(it.value());
    // Hex digits are ASCII, so this sort agrees with the server's order by hex(`name`) in
    // verifyHolds.
    e.names2 = QStringList(seen2.begin(), seen2.end());
    e.names2.sort();
    return e;
}

} // namespace

// Each test begins with no index and the table as db/schema.sql makes it; insert() writes as a
// client other than conn, while exec() and append() write through conn, the connection the index
// is built and read through.
class TestVzaumodIndex : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void buildsOnEmptyTable();
    void holdsWhatAScanGives_data();
    void holdsWhatAScanGives();
    void rewriteKeepsScanOrder();
    void followsTheSynchronisation();
    void followsAnotherClient_data();
    void followsAnotherClient();
    void truncatedTableIsNotUsed_data();
    void truncatedTableIsNotUsed();
    void failureInsideLeavesTheInsert();
    void appendedRowsCaughtUp_data();
    void appendedRowsCaughtUp();
    void otherTablesAreNotIndexed();
    void appendsWithoutIndex();
    void namesMatchAsTheServerDoes();
    void namesFollowTheIndex();

private:
    void exec(const QString& sql);
    void insert(const QList<Row>& rows);
    void append(const QList<Row>& rows);
    // The index holds what a scan gives (names: at least every value, the
    // first rows of each when pristine).
    void verifyHolds();

    // The test server, made once for the whole run; conn is opened on its settings.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
};

void TestVzaumodIndex::initTestCase()
{
    // The connection is made only after REQUIRE_SERVER has checked the server.
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestVzaumodIndex::init()
{
    REQUIRE_SERVER(*server);
    // The index goes first and the table after it; schema.sql then makes the table anew, and
    // runFile returns an empty string on success.
    vindex::drop(*conn);
    exec(QStringLiteral("drop table if exists `vzaumod`"));
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
}

void TestVzaumodIndex::cleanupTestCase()
{
    // The connection is released before the server it talks to.
    conn.reset();
    server.reset();
}

void TestVzaumodIndex::exec(const QString& sql)
{
    store::Query q(*conn);
    q.execSql({sql});
}

void TestVzaumodIndex::insert(const QList<Row>& rows)
{
    // All rows go in one insert through server->run, so they come from another client than conn;
    // an empty list sends nothing, as "values" with nothing after it is not valid SQL.
    QStringList values;
    for (const Row& r : rows)
        values << r.values();
    if (!values.isEmpty())
        QCOMPARE(server->run(QStringLiteral("insert into `vzaumod` values ") + values.join(QLatin1Char(','))),
                 QString());
}

void TestVzaumodIndex::append(const QList<Row>& rows)
{
    // Fields are given in appendAsPulled's order with the effect rebuilt as Row::values builds it;
    // only four fields are passed, so Поле4 is not set.
    QList<QStringList> values;
    for (const Row& r : rows)
        values.append({QString::number(r.id), r.mnn1, r.mnn2, QStringLiteral("эффект %1").arg(r.id)});
    appendAsPulled(*conn, values);
}

void TestVzaumodIndex::verifyHolds()
{
    // The checks below all assume the index claims to be usable.
    const vindex::State state = vindex::read(*conn);
    QVERIFY(state.usable);
    const Expected e = expected(*conn);
    // The row count must equal every row a scan meets.
    QCOMPARE(state.rows, qint64(e.scanIds.size()));
    QCOMPARE(column(*conn, QStringLiteral("select `id`, `hash1`, `hash2` from `vzaumod_keys` order by `id`")),
             e.keys);
    // The index may hold names2 values the table no longer holds, so only that every table value
    // is present is checked.
    const QStringList names2 =
        column(*conn, QStringLiteral("select hex(`name`) from `vzaumod_names2` order by hex(`name`)"));
    for (const QString& name : e.names2)
        QVERIFY2(names2.contains(name), qPrintable(name));
    // When pristine, names1 and pages must match the scan exactly; names1 entries with a null
    // first_row are left out of the comparison.
    if (state.pristine) {
        QCOMPARE(column(*conn, QStringLiteral("select hex(`name`), `first_row` from `vzaumod_names1` "
                                              "where `first_row` is not null order by hex(`name`)")),
                 e.names1);
        QCOMPARE(column(*conn, vindex::pagesStatement()), e.pages);
    } else {
        // When not pristine, only the presence of each mnn1 value is checked, not its position.
        const QStringList names1 =
            column(*conn, QStringLiteral("select hex(`name`) from `vzaumod_names1` order by hex(`name`)"));
        for (const QString& name : e.names1)
            QVERIFY2(names1.contains(name.section(QLatin1Char(' '), 0, 0)), qPrintable(name));
    }
    // Ordered claims the scan meets rows by ascending id; the sort is numeric, as a string sort
    // would put "10" before "9".
    if (state.ordered) {
        QStringList byId = e.scanIds;
        std::sort(byId.begin(), byId.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QCOMPARE(e.scanIds, byId);
    }
}

void TestVzaumodIndex::buildsOnEmptyTable()
{
    // init dropped the index, so the first build must report it was not usable before.
    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY2(build.built, qPrintable(build.reason));
    QVERIFY(!build.wasUsable);
    const vindex::State state = vindex::read(*conn);
    QVERIFY(state.usable);
    QVERIFY(state.pristine);
    QCOMPARE(state.rows, qint64(0));
    // Usable: left as it is.
    const vindex::Build again = vindex::ensure(*conn, -1);
    QVERIFY(again.built && again.wasUsable);
    QCOMPARE(vindex::read(*conn).version, state.version);
}

void TestVzaumodIndex::holdsWhatAScanGives_data()
{
    // 450 rows spread over three pages of 200; shuffled inserts the ids in random order.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shuffled");
    QTest::newRow("one row") << 1 << false;
    QTest::newRow("ids in order, more than a page") << 450 << false;
    QTest::newRow("ids in random order") << 450 << true;
}

void TestVzaumodIndex::holdsWhatAScanGives()
{
    QFETCH(int, count);
    QFETCH(bool, shuffled);
    // A fixed seed makes both the shuffle and the names repeatable.
    QRandomGenerator rng(11);
    QList<int> ids = range(1, count);
    if (shuffled)
        std::shuffle(ids.begin(), ids.end(), rng);
    const QList<Row> all = rows(rng, ids);
    // Rows go in as statements of at most 100 rows each, so the 450-row cases use five inserts.
    for (qsizetype at = 0; at < all.size(); at += 100)
        insert(all.mid(at, 100));
    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY2(build.built, qPrintable(build.reason));
    QCOMPARE(build.rows, qint64(count));
    const vindex::State state = vindex::read(*conn);
    // Only ascending inserts give an ordered table, and a single row counts as ordered whatever
    // the flag.
    QCOMPARE(state.ordered, !shuffled || count == 1);
    QCOMPARE(state.pristine, state.ordered);
    verifyHolds();
}

// Rows deleted and inserted anew lie where the deleted ones were: a scan
// meets them out of id order, and so it does after the build.
void TestVzaumodIndex::rewriteKeepsScanOrder()
{
    QRandomGenerator rng(12);
    // 600 rows, then 201 deleted (ids 100 to 300) and 150 new ones (ids 1000 to 1149), leaving
    // 549.
    insert(rows(rng, range(1, 600)));
    exec(QStringLiteral("delete from `vzaumod` where `id` between 100 and 300"));
    insert(rows(rng, range(1000, 150)));
    const QStringList before = column(*conn, QStringLiteral("select `id` from `vzaumod` use index ()"));
    QStringList byId = before;
    std::sort(byId.begin(), byId.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // If the new rows were placed at the end, the scan would meet them in id order and the test
    // would show nothing.
    QVERIFY2(before != byId, "the rows appended should lie where the deleted ones were");

    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY2(build.built, qPrintable(build.reason));
    // Building must leave the scan order exactly as it was before.
    QCOMPARE(column(*conn, QStringLiteral("select `id` from `vzaumod` use index ()")), before);
    QVERIFY(!vindex::read(*conn).ordered);
    verifyHolds();
}

void TestVzaumodIndex::followsTheSynchronisation()
{
    QRandomGenerator rng(13);
    // 250 rows before the build, so the appends start inside the second page of 200.
    insert(rows(rng, range(1, 250)));
    QVERIFY(vindex::ensure(*conn, -1).built);
    const QString before = vindex::read(*conn).version;
    // Groups of 500 and single rows, over page boundaries.
    append(rows(rng, range(251, 1200)));
    append(rows(rng, range(2000, 1)));
    const vindex::State state = vindex::read(*conn);
    // Each change the index follows must give it a new version.
    QVERIFY(state.version != before);
    QVERIFY(state.pristine);
    QCOMPARE(state.rows, qint64(1451));
    verifyHolds();
    // The session's own inserts are followed row by row again.
    QStringList values;
    for (const Row& r : rows(rng, range(3000, 3)))
        values << r.values();
    // Inserted through conn rather than through append(), with ids 3000 to 3002 above every id so
    // far, so the index stays pristine.
    exec(QStringLiteral("insert into `vzaumod` values ") + values.join(QLatin1Char(',')));
    QVERIFY(vindex::read(*conn).pristine);
    verifyHolds();
}

void TestVzaumodIndex::followsAnotherClient_data()
{
    // Each edit runs as another client on 300 rows; ordered and pristine are what the index must
    // report afterwards.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<bool>("pristine");
    QTest::newRow("rows appended above")
        << "insert into `vzaumod` values (900, 'Новое', 'Аспирин', 'э', ''), "
           "(901, 'Варфарин', 'Новое 2', 'э', '')"
        << true << true;
    // Id 0 lies below every id, so the scan no longer meets rows in id order.
    QTest::newRow("row appended below")
        << "insert into `vzaumod` values (0, 'Новое', 'Аспирин', 'э', '')" << false << false;
    // Updates keep the stored order but leave the index no longer pristine, whatever the column
    // changed.
    QTest::newRow("effect updated") << "update `vzaumod` set `effect` = 'другой' where `id` < 50" << true
                                    << false;
    QTest::newRow("names updated") << "update `vzaumod` set `mnn1` = 'Совсем новое', `mnn2` = 'Другое' "
                                      "where `id` between 10 and 20"
                                   << true << false;
    QTest::newRow("ids updated") << "update `vzaumod` set `id` = `id` + 1000 where `id` > 290" << true
                                 << false;
    QTest::newRow("rows deleted") << "delete from `vzaumod` where `id` % 7 = 0" << true << false;
    // The reinserted row is expected to take the place of a deleted one, so order is lost even
    // though id 7 exists again.
    QTest::newRow("deleted, its id inserted anew") << "delete from `vzaumod` where `id` = 7; insert into "
                                                      "`vzaumod` values (7, 'Новое', 'Аспирин', 'э', '')"
                                                   << false << false;
    // The new row with id 900 is expected to fill space the delete freed, ahead of rows with lower
    // ids.
    QTest::newRow("deleted, then appended above") << "delete from `vzaumod` where `id` < 100; insert into "
                                                     "`vzaumod` values (900, 'Новое', 'Аспирин', 'э', '')"
                                                  << false << false;
}

void TestVzaumodIndex::followsAnotherClient()
{
    QFETCH(QString, edit);
    QFETCH(bool, ordered);
    QFETCH(bool, pristine);
    QRandomGenerator rng(14);
    // The edit goes through server->run, a client other than conn, after the index was built on
    // 300 rows.
    insert(rows(rng, range(1, 300)));
    QVERIFY(vindex::ensure(*conn, -1).built);
    const QString before = vindex::read(*conn).version;
    QCOMPARE(server->run(edit), QString());
    const vindex::State state = vindex::read(*conn);
    // Every edit, whatever its kind, must give the index a new version.
    QVERIFY(state.version != before);
    QCOMPARE(state.ordered, ordered);
    QCOMPARE(state.pristine, pristine);
    verifyHolds();
}

void TestVzaumodIndex::truncatedTableIsNotUsed_data()
{
    QTest::addColumn<QString>("edit");
    // Besides truncation, an index whose vzaumod_state has another format, or no format column,
    // must not be used.
    QTest::newRow("truncated") << "truncate table `vzaumod`";
    QTest::newRow("index of another shape") << "update `vzaumod_state` set `format` = 0";
    QTest::newRow("index of an older shape") << "alter table `vzaumod_state` drop column `format`";
    // The same rows come back after the truncate, yet the index must still not be used.
    QTest::newRow("truncated and reloaded")
        << "create table `copy` as select * from `vzaumod`; truncate table `vzaumod`; "
           "insert into `vzaumod` select * from `copy` order by `id`; drop table `copy`";
    // The new table has the columns Row::values fills, in the same order, with the Aria engine.
    QTest::newRow("dropped and made anew")
        << "drop table `vzaumod`; create table `vzaumod` (`id` int not null, "
           "`mnn1` varchar(255) not null default '', `mnn2` varchar(255) not "
           "null default '', `effect` varchar(255) not null default '', "
           "`Поле4` varchar(255) not null default '', primary key (`id`)) "
           "engine=Aria transactional=1";
}

// TRUNCATE fires no trigger, a table made anew has none: the index is not
// used, and building it anew makes it hold the table again.
void TestVzaumodIndex::truncatedTableIsNotUsed()
{
    QFETCH(QString, edit);
    QRandomGenerator rng(15);
    insert(rows(rng, range(1, 300)));
    QVERIFY(vindex::ensure(*conn, -1).built);
    QCOMPARE(server->run(edit), QString());
    // Only this case leaves the table empty, so its rows are inserted again before the checks.
    if (QTest::currentDataTag() == QLatin1String("dropped and made anew"))
        insert(rows(rng, range(1, 300)));
    QVERIFY(!vindex::read(*conn).usable);
    const vindex::Build build = vindex::ensure(*conn, -1);
    // The rebuild must report that the index it found was not usable.
    QVERIFY2(build.built && !build.wasUsable, qPrintable(build.reason));
    verifyHolds();
}

// Whatever fails inside the index leaves the row written and the index not
// used.
void TestVzaumodIndex::failureInsideLeavesTheInsert()
{
    QRandomGenerator rng(16);
    insert(rows(rng, range(1, 20)));
    QVERIFY(vindex::ensure(*conn, -1).built);
    // With one of the index's tables gone, every write below still has to land.
    exec(QStringLiteral("drop table `vzaumod_keys`"));
    // Three rows from another client, an update through conn and three appended rows: 20 + 3 + 3 =
    // 26 rows in the count.
    insert(rows(rng, range(21, 3)));
    exec(QStringLiteral("update `vzaumod` set `effect` = 'x' where `id` = 3"));
    append(rows(rng, range(30, 3)));
    store::Query q(*conn);
    q.openSql({QStringLiteral("select count(*) from `vzaumod`")});
    QCOMPARE(q.field(0), QStringLiteral("26"));
    QVERIFY(!vindex::read(*conn).usable);
    // verifyHolds reads vzaumod_keys, so this build must make the dropped table again.
    QVERIFY(vindex::ensure(*conn, -1).built);
    verifyHolds();
}

void TestVzaumodIndex::appendedRowsCaughtUp_data()
{
    QTest::addColumn<int>("firstId");
    QTest::addColumn<bool>("caughtUp");
    QTest::newRow("above the highest id") << 1000 << true;
    QTest::newRow("below it") << -100 << false;
}

// A program that ended after it appended rows and before the index followed
// them (killed during a synchronisation): the next ensure() adds the rows
// appended above the highest id the index holds, and builds anew otherwise.
void TestVzaumodIndex::appendedRowsCaughtUp()
{
    QFETCH(int, firstId);
    QFETCH(bool, caughtUp);
    QRandomGenerator rng(21);
    insert(rows(rng, range(1, 450)));
    QVERIFY(vindex::ensure(*conn, -1).built);
    QStringList values;
    // Thirty ids from firstId: 1000 to 1029 lie above the 450 ids the index holds, while -100 to
    // -71 lie below all of them.
    for (const Row& r : rows(rng, range(firstId, 30)))
        values << r.values();
    // The insert runs between appendingStatement() and clearing @vzaumod_appending, without the
    // index following it, as a program killed during a synchronisation would leave things.
    exec(vindex::appendingStatement());
    exec(QStringLiteral("insert into `vzaumod` values ") + values.join(QLatin1Char(',')));
    exec(QStringLiteral("set @vzaumod_appending = null"));
    QVERIFY(!vindex::read(*conn).usable);
    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY2(build.built, qPrintable(build.reason));
    // Only rows above the highest id can be added on; the others force a full build, after which
    // the index is not pristine.
    QCOMPARE(build.caughtUp, caughtUp);
    QCOMPARE(vindex::read(*conn).pristine, caughtUp);
    verifyHolds();
}

void TestVzaumodIndex::otherTablesAreNotIndexed()
{
    // With the table on InnoDB, ensure must refuse, give a reason and leave the index unusable.
    exec(QStringLiteral("alter table `vzaumod` engine=InnoDB transactional=default row_format=default"));
    QRandomGenerator rng(17);
    insert(rows(rng, range(1, 20)));
    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY(!build.built);
    QVERIFY(!build.reason.isEmpty());
    QVERIFY(!vindex::read(*conn).usable);
}

// Without an index the synchronisation appends as before.
void TestVzaumodIndex::appendsWithoutIndex()
{
    QRandomGenerator rng(18);
    // With no index built, 700 rows appended through the table object must all land and leave
    // @vzaumod_appending null.
    append(rows(rng, range(1, 700)));
    store::Query q(*conn);
    q.openSql({QStringLiteral("select count(*), @vzaumod_appending is null from `vzaumod`")});
    QCOMPARE(q.field(0), QStringLiteral("700"));
    QCOMPARE(q.field(1), QStringLiteral("1"));
    QVERIFY(!vindex::read(*conn).usable);
}

namespace
{

// Names as rows hold them: letter case variants, trailing blanks and
// no-break spaces, wildcards, quotes, backslashes, "ё" and "е", Latin.
QString randomName(QRandomGenerator& rng)
{
    // Parts joined into names; two of them are a no-break space and a tab.
    static const QStringList parts = {
        QStringLiteral("Варфарин"), QStringLiteral("натрия"),      QStringLiteral("ЁЛКА"),
        QStringLiteral("елка"),     QStringLiteral("Calcium"),     QStringLiteral("50%"),
        QStringLiteral("a_b"),      QStringLiteral("О'Брайен"),    QStringLiteral("\\\\"),
        QStringLiteral("\\"),       QStringLiteral("\"Кавычки\""), QStringLiteral("ß"),
        QStringLiteral(" "),        QStringLiteral("\u00a0"),      QStringLiteral("\t"),
        QStringLiteral("Ä"),
    };
    QString name;
    // Zero to three parts, so about a quarter of the names are empty.
    const int n = int(rng.bounded(4));
    for (int i = 0; i < n; ++i)
        name += parts.at(int(rng.bounded(int(parts.size()))));
    // A third of the names go to upper case and, of the rest, a third to lower case.
    if (rng.bounded(3) == 0)
        name = name.toUpper();
    else if (rng.bounded(3) == 0)
        name = name.toLower();
    // Cut to 255 characters, the width of the name columns.
    return name.left(255);
}

// A selected name: a name or a part of one, now and then with a wildcard
// or a character the table's code page lacks.
QString randomText(QRandomGenerator& rng)
{
    QString text = randomName(rng);
    // Half the time a non-empty piece is cut out: from lies in [0, size) and the length in 1 to
    // size - from, so for a size of 5 and from 3, it is 1 or 2.
    if (!text.isEmpty() && rng.bounded(2)) {
        const int from = int(rng.bounded(int(text.size())));
        text = text.mid(from, 1 + int(rng.bounded(int(text.size()) - from)));
    }
    // Each of the four changes comes one time in eight; otherwise, half the time, the text stays
    // as it is.
    switch (rng.bounded(8)) {
    case 0:
        text.insert(int(rng.bounded(int(text.size()) + 1)), QLatin1Char('%'));
        break;
    case 1:
        text.insert(int(rng.bounded(int(text.size()) + 1)), QLatin1Char('_'));
        break;
    case 2:
        text += QStringLiteral("\u2603");
        break;
    case 3:
        text += QLatin1Char(' ');
        break;
    default:
        break;
    }
    return text;
}

QSet<QString> serverNames(store::Connection& c, const QString& condition)
{
    // Distinct mnn1 values the server finds for condition, as hex of the stored bytes.
    const QStringList found =
        column(c, QStringLiteral("select distinct hex(`mnn1`) from `vzaumod` where ") + condition);
    return QSet<QString>(found.begin(), found.end());
}

// Turns each found name back into cp1251 bytes and upper-case hex, so it compares with the
// server's hex() of the stored value.
QSet<QString> indexNames(const store::NameIndex& names, const store::NameIndex::Found& found)
{
    QSet<QString> out;
    for (int i : found.names) {
        QByteArray bytes;
        for (QChar c : names.text(i))
            bytes.append(char(store::cp1251Byte(c.unicode())));
        out.insert(QString::fromLatin1(bytes.toHex().toUpper()));
    }
    return out;
}

} // namespace

// The names found in memory for a pattern hold every value the server's
// LIKE (and "=") finds; for a text without wildcards exactly those.
void TestVzaumodIndex::namesMatchAsTheServerDoes()
{
    QRandomGenerator rng(19);
    QList<Row> all;
    // 400 rows with random mnn1 and an empty mnn2.
    for (int id = 1; id <= 400; ++id)
        all << Row{id, randomName(rng), QString()};
    insert(all);
    QVERIFY(vindex::ensure(*conn, -1).built);
    store::NameIndex names(1);
    names.refresh(*conn, vindex::read(*conn));
    int matched = 0;
    for (int i = 0; i < 300; ++i) {
        const QString text = randomText(rng);
        // The same text goes to the server as LIKE and "=" conditions and to the in-memory index,
        // and the name sets they find are compared.
        const QString like = store::likeText(text);
        // When the text holds % or _, only containment is required of the index.
        const bool wild = store::cp1251Repertoire(text).contains(QLatin1Char('%')) ||
                          store::cp1251Repertoire(text).contains(QLatin1Char('_'));
        const struct {
            const char* what;
            QString condition;
            store::NameIndex::Found found;
            bool exact;
        } cases[] = {
            {"contains", QStringLiteral("`mnn1` like '%") + like + QStringLiteral("%'"),
             names.containing(text, 100000), !wild},
            {"begins", QStringLiteral("`mnn1` like \"") + like + QStringLiteral("%\""),
             names.beginningWith(text, 100000), !wild},
            {"equals", QStringLiteral("`mnn1` = \"") + store::sqlText(text) + QStringLiteral("\""),
             names.equalTo(text, 100000), true},
        };
        for (const auto& c : cases) {
            const QSet<QString> server = serverNames(*conn, c.condition);
            const QSet<QString> found = indexNames(names, c.found);
            matched += int(server.size());
            const QString where = QStringLiteral("%1 [%2]").arg(QLatin1String(c.what), text);
            // Every value the server finds must be among those the index finds.
            QVERIFY2(found.contains(server), qPrintable(where));
            if (c.exact)
                QVERIFY2(found == server, qPrintable(where));
        }
    }
    // More than 1000 server matches in all keeps the test from passing on conditions that find
    // nothing.
    QVERIFY2(matched > 1000, qPrintable(QString::number(matched)));
    // A limit passed is reported, not cut.
    const store::NameIndex::Found all2 = names.containing(QString(), 3);
    QVERIFY(all2.tooMany);
    QVERIFY(all2.names.empty());
}

// Names appended later are read by the next refresh; a new build starts over.
void TestVzaumodIndex::namesFollowTheIndex()
{
    QRandomGenerator rng(20);
    // Rows with ids 1 to 50 sit at scan positions 0 to 49, so the row appended next has first row
    // 50.
    insert(rows(rng, range(1, 50)));
    QVERIFY(vindex::ensure(*conn, -1).built);
    store::NameIndex names(1);
    names.refresh(*conn, vindex::read(*conn));
    const int before = names.size();
    // The new name is not among those of the names list, so exactly one name is added, and it
    // comes last.
    append({Row{100, QStringLiteral("Совсем новое"), QStringLiteral("Аспирин")}});
    names.refresh(*conn, vindex::read(*conn));
    QCOMPARE(names.size(), before + 1);
    QCOMPARE(names.text(names.size() - 1), QStringLiteral("Совсем новое"));
    QCOMPARE(names.firstRow(names.size() - 1), qint64(50));
    const store::DistinctValues values = names.firstRows(51);
    QCOMPARE(values.rowCount(), 51);
    QCOMPARE(values.value(values.size() - 1).toString(), QStringLiteral("Совсем новое"));
    QCOMPARE(values.firstRow(values.size() - 1), 50);

    // After the index is dropped and built again, refresh must start over rather than add the same
    // names a second time.
    vindex::drop(*conn);
    QVERIFY(vindex::ensure(*conn, -1).built);
    names.refresh(*conn, vindex::read(*conn));
    QCOMPARE(names.size(), before + 1);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestVzaumodIndex)
#include "tst_vzaumodindex.moc"
