// The calculation over candidate rows against the pair and warning queries
// asked one by one of the whole table, on the same server: over random tables
// and selections the lines must be the same, line for line, however the
// candidates were come by (gathered through the table's index or by a scan,
// kept from the calculation before, left out for names that match too much,
// gathered anew after a change by this program or another client) and
// however the statements of names left out were asked (through the index by
// the second name's mnn2 or the first name's mnn1, or of the whole table).
//
// SELVARIN_DIFF_SEEDS=<n> runs n random tables instead of the usual number,
// SELVARIN_DIFF_FIRST_SEED=<s> starts at seed s.
#include "checker/calc/Calculation.h"
#include "checker/calc/CandidateRows.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"
#include "support/AppendRows.h"
#include "support/TestServer.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <memory>
#include <numeric>

using checker::Calculation;
using checker::CalculationResult;
using Strategy = checker::Calculation::Strategy;
namespace vindex = store::vzaumod::index;

namespace
{

const QStringList bases = {
    QStringLiteral("Варфарин"),       QStringLiteral("Аспирин"),         QStringLiteral("Дигоксин"),
    QStringLiteral("Амиодарон"),      QStringLiteral("Кларитромицин"),   QStringLiteral("Лития карбонат"),
    QStringLiteral("Натрия_хлорид"),  QStringLiteral("Раствор 5%"),      QStringLiteral("О'Брайен"),
    QStringLiteral("Препарат \"А\""), QStringLiteral("Обратная\\черта"), QStringLiteral("Ибупрофен"),
};

QString pick(QRandomGenerator& rng, const QStringList& list)
{
    return list.at(int(rng.bounded(int(list.size()))));
}

// A name as a row holds it: mostly a base name, now and then in another
// letter case, with a salt after it, a prefix, or a blank at the end.
QString storedName(QRandomGenerator& rng)
{
    const QString base = pick(rng, bases);
    switch (rng.bounded(20)) {
    case 0:
    case 1:
        return base.toUpper();
    case 2:
        return base.toLower();
    case 3:
    case 4:
        return base + QStringLiteral(" гидрохлорид");
    case 5:
        return QStringLiteral("Нео") + base.toLower();
    case 6:
        return base + QLatin1Char(' ');
    default:
        return base;
    }
}

// A name as a user may have selected it.
QString selectedName(QRandomGenerator& rng, const QStringList& before)
{
    const QString base = pick(rng, bases);
    switch (rng.bounded(20)) {
    case 0:
        return base.toUpper();
    case 1:
        return base.toLower();
    case 2:
    case 3: { // a fragment
        const int from = int(rng.bounded(int(base.size())));
        return base.mid(from, 1 + int(rng.bounded(int(base.size()) - from)));
    }
    case 4:
        return QStringLiteral("%");
    case 5:
        return QStringLiteral("_");
    case 6:
        return QString();
    case 7: { // a wildcard inside
        QString name = base;
        name[int(rng.bounded(int(name.size())))] = rng.bounded(2) ? QLatin1Char('_') : QLatin1Char('%');
        return name;
    }
    case 8:
        return QStringLiteral("Нет в таблице");
    case 9:
    case 10:
        if (!before.isEmpty())
            return pick(rng, before);
        return base;
    case 11:
        return base + QStringLiteral(" гидрохлорид");
    case 12:
        return QStringLiteral("\\");
    default:
        return base;
    }
}

QStringList selection(QRandomGenerator& rng, int most)
{
    QStringList names;
    const int n = int(rng.bounded(most + 1));
    while (names.size() < n)
        names << selectedName(rng, names);
    return names;
}

QString literal(const QString& value)
{
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
}

struct Row {
    int id;
    QString mnn1, mnn2, effect, field4;
    QString values() const
    {
        return QStringLiteral("(%1,%2,%3,%4,%5)")
            .arg(QString::number(id), literal(mnn1), literal(mnn2), literal(effect), literal(field4));
    }
};

// Pair rows (several for a pair now and then, some with an empty effect),
// warning rows and alias rows, with their ids in random order or in order.
QList<Row> randomRows(QRandomGenerator& rng, int count, int firstId, bool inOrder = false)
{
    QList<int> ids(count);
    std::iota(ids.begin(), ids.end(), firstId);
    if (!inOrder)
        std::shuffle(ids.begin(), ids.end(), rng);
    QList<Row> rows;
    for (int id : ids) {
        Row r{id, storedName(rng), QString(), QString(), QString()};
        const quint32 kind = rng.bounded(100);
        const QString effect =
            QStringLiteral("эффект %1").arg(id) + (rng.bounded(8) == 0 ? QStringLiteral(" ") : QString());
        if (kind < 12) { // warning
            r.effect = rng.bounded(6) == 0 ? QString() : QStringLiteral("предупреждение %1").arg(id);
            r.field4 = rng.bounded(5) == 0 ? QStringLiteral("* ") : QStringLiteral("*");
            if (rng.bounded(3) == 0)
                r.mnn2 = storedName(rng);
        } else if (kind < 20) { // alias
            r.mnn2 = QStringLiteral("*");
            r.field4 = storedName(rng);
        } else {
            r.mnn2 = storedName(rng);
            r.effect = kind < 30 ? QString() : effect;
        }
        rows << r;
    }
    return rows;
}

} // namespace

class TestDifferential : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void randomTables();
    void keptCandidates();
    void addedNameKeepsScanOrder();
    void addedBeyondTheLimit();
    void rowsAppendedBetween_data();
    void rowsAppendedBetween();
    void sameCountOtherRows();
    void editedByAnotherClient_data();
    void editedByAnotherClient();
    void throughTheIndex();
    void broadNameAnywhere_data();
    void broadNameAnywhere();
    void withoutIndexNothingIsKept();
    void candidatesGone_data();
    void candidatesGone();
    void lostConnectionOpenedAnew();
    void tooManyCandidates_data();
    void tooManyCandidates();
    void noTemporaryTables();

private:
    void exec(const QString& sql);
    void insert(const QList<Row>& rows);
    // The same rows by another client.
    void insertElsewhere(const QList<Row>& rows);
    // The rows appended as the synchronisation appends them.
    void append(const QList<Row>& rows);
    // Builds the table's index, as the start does.
    void buildIndex();
    // Another client changes the table.
    void editElsewhere(QRandomGenerator& rng, int count);
    CalculationResult run(Strategy strategy, const QStringList& names, int limit = 0,
                          checker::CalculationStatistics* statistics = nullptr);
    // Runs the calculation over candidates and compares it with the plain
    // one; returns the number of lines.
    int compare(const QStringList& names, int limit = 0,
                checker::CalculationStatistics* statistics = nullptr);
    void fillFixedTable(bool inOrder = false);

    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
    QString context;
};

void TestDifferential::initTestCase()
{
    server = std::make_unique<TestServer>(TestServer::Tuning::Shipped);
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestDifferential::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

void TestDifferential::init()
{
    REQUIRE_SERVER(*server);
    vindex::drop(*conn);
    exec(QStringLiteral("truncate table `vzaumod`"));
}

void TestDifferential::insertElsewhere(const QList<Row>& rows)
{
    QStringList values;
    for (const Row& r : rows)
        values << r.values();
    if (!values.isEmpty())
        QCOMPARE(server->run(QStringLiteral("insert into `vzaumod` values ") + values.join(QLatin1Char(','))),
                 QString());
}

void TestDifferential::append(const QList<Row>& rows)
{
    QList<QStringList> values;
    for (const Row& r : rows)
        values.append({QString::number(r.id), r.mnn1, r.mnn2, r.effect, r.field4});
    appendAsPulled(*conn, values);
}

void TestDifferential::buildIndex()
{
    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY2(build.built, qPrintable(build.reason));
}

void TestDifferential::editElsewhere(QRandomGenerator& rng, int count)
{
    const int id = 10 + int(rng.bounded(qMax(1, count)));
    QString edit;
    switch (rng.bounded(6)) {
    case 0:
        edit =
            QStringLiteral("update `vzaumod` set `effect` = concat(`effect`, ' изменён') where `id` % 3 = %1")
                .arg(rng.bounded(3));
        break;
    case 1:
        edit =
            QStringLiteral("update `vzaumod` set `mnn1` = `mnn2`, `mnn2` = `mnn1` where `id` = %1").arg(id);
        break;
    case 2:
        edit =
            QStringLiteral("delete from `vzaumod` where `id` = %1; insert into `vzaumod` values ").arg(id) +
            randomRows(rng, 1, id).first().values();
        break;
    case 3:
        edit = QStringLiteral("delete from `vzaumod` where `id` % 4 = %1").arg(rng.bounded(4));
        break;
    case 4:
        edit = QStringLiteral("create table `copy` as select * from `vzaumod`; truncate table `vzaumod`; "
                              "insert into `vzaumod` select * from `copy` order by `id`; drop table `copy`");
        break;
    default:
        edit = QStringLiteral("insert ignore into `vzaumod` values ") +
               randomRows(rng, 1, count + 500 + int(rng.bounded(100))).first().values();
        break;
    }
    QCOMPARE(server->run(edit), QString());
}

void TestDifferential::exec(const QString& sql)
{
    store::Query q(*conn);
    q.execSql({sql});
}

void TestDifferential::insert(const QList<Row>& rows)
{
    QStringList values;
    for (const Row& r : rows)
        values << r.values();
    if (!values.isEmpty())
        exec(QStringLiteral("insert into `vzaumod` values ") + values.join(QLatin1Char(',')));
}

CalculationResult TestDifferential::run(Strategy strategy, const QStringList& names, int limit,
                                        checker::CalculationStatistics* statistics)
{
    store::Query pairs(*conn);
    store::Query warnings(*conn);
    Calculation calculation(pairs, warnings, strategy);
    if (limit > 0)
        calculation.setCandidateLimit(limit);
    const CalculationResult result = calculation.run(names);
    if (statistics)
        *statistics = calculation.statistics();
    return result;
}

int TestDifferential::compare(const QStringList& names, int limit, checker::CalculationStatistics* statistics)
{
    const CalculationResult fast = run(Strategy::Candidates, names, limit, statistics);
    const CalculationResult plain = run(Strategy::Plain, names);
    const QString where = context + QStringLiteral(" names [") + names.join(QStringLiteral("|")) +
                          QStringLiteral("] limit %1").arg(limit);
    if (fast.lines != plain.lines) {
        qWarning().noquote() << where << "\ncandidates:" << fast.lines << "\nplain:" << plain.lines;
        QTest::qFail("the lines differ", __FILE__, __LINE__);
    } else if (fast.emptyPositions != plain.emptyPositions || fast.cleanedUp != plain.cleanedUp) {
        QTest::qFail(qPrintable(where + QStringLiteral(": the empty positions differ")), __FILE__, __LINE__);
    }
    return int(plain.lines.size());
}

// Many random tables, each calculated several times in a row on the same
// connection: a selection, the same again, one name appended, one removed,
// one put in between, some more appended, the same after rows were appended
// or the table was changed by another client, a new selection. Most tables
// have their index (ids in order: the rows are read through it; in random
// order, or rows deleted and others inserted where they were: by a scan),
// some none; building it changes no line.
void TestDifferential::randomTables()
{
    const int seeds = qEnvironmentVariableIsSet("SELVARIN_DIFF_SEEDS")
                          ? qEnvironmentVariableIntValue("SELVARIN_DIFF_SEEDS")
                          : 80;
    const int firstSeed = qEnvironmentVariableIntValue("SELVARIN_DIFF_FIRST_SEED");
    int lines = 0;
    int keyed = 0;
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        QRandomGenerator rng{quint32(seed)};
        context = QStringLiteral("seed %1:").arg(seed);
        vindex::drop(*conn);
        exec(QStringLiteral("truncate table `vzaumod`"));
        const int count = int(rng.bounded(90));
        const bool inOrder = rng.bounded(3) != 0;
        // Ids from 10 up, so that rows appended later may come below them.
        QList<Row> rows = randomRows(rng, count, 10, inOrder);
        // In a few statements, so that the rows lie in the table as they came.
        for (qsizetype at = 0; at < rows.size();) {
            const qsizetype part = 1 + rng.bounded(30);
            insert(rows.mid(at, part));
            at += part;
        }
        if (rng.bounded(4) == 0) {
            // Rows inserted where others were deleted: a scan meets them out
            // of id order.
            exec(QStringLiteral("delete from `vzaumod` where `id` % 3 = 0"));
            insert(randomRows(rng, 1 + int(rng.bounded(10)), count + 200, true));
        }
        const int limits[] = {0, 0, 3, 12};
        const int limit = limits[rng.bounded(4)];
        QStringList names = selection(rng, 7);
        if (rng.bounded(6) != 0) {
            const QStringList before = run(Strategy::Plain, names).lines;
            buildIndex();
            if (run(Strategy::Plain, names).lines != before)
                QFAIL(qPrintable(context + QStringLiteral(" building the index changed the lines")));
        }

        checker::CalculationStatistics s;
        compare(names, limit, &s);
        keyed += s.keyedStatements > 0 ? 1 : 0;
        compare(names, limit);
        QStringList more = names;
        more << selectedName(rng, names);
        compare(more, limit);
        if (!names.isEmpty())
            names.removeAt(int(rng.bounded(int(names.size()))));
        compare(names, limit);
        // Names the kept candidates lack, anywhere in the list: added to them.
        names.insert(int(rng.bounded(int(names.size()) + 1)), selectedName(rng, names));
        compare(names, limit);
        lines += compare(names + selection(rng, 4), limit);

        // Rows appended, as the synchronisation does or by another client,
        // now and then with an id below those held; or another client
        // changes rows.
        const QList<Row> added =
            randomRows(rng, 1 + int(rng.bounded(4)), rng.bounded(2) ? 1 : count + 100, rng.bounded(2) != 0);
        switch (rng.bounded(3)) {
        case 0:
            append(added);
            break;
        case 1:
            insertElsewhere(added);
            break;
        default:
            editElsewhere(rng, count);
            break;
        }
        lines += compare(more, limit);
        editElsewhere(rng, count);
        lines += compare(more, limit);
        lines += compare(selection(rng, 7), limit);
        if (QTest::currentTestFailed())
            return;
    }
    context.clear();
    // The tables and selections find something to compare, and many are
    // read through the index.
    QVERIFY2(lines > seeds, qPrintable(QStringLiteral("%1 lines").arg(lines)));
    QVERIFY2(keyed > seeds / 4, qPrintable(QStringLiteral("%1 through the index").arg(keyed)));
}

void TestDifferential::fillFixedTable(bool inOrder)
{
    QRandomGenerator rng(99);
    insert(randomRows(rng, 80, 1, inOrder));
    buildIndex();
}

// Kept candidates answer a recalculation, a name removed, and a name
// appended at the end (whose warning alone goes to the whole table).
void TestDifferential::keptCandidates()
{
    fillFixedTable();
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Лития карбонат", "Ибупрофен"};
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.tableStatements, 1);
    // One statement per name for its pairs and its warning.
    QCOMPARE(s.candidateStatements, 5);

    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.tableStatements, 0);

    compare(names.mid(1), 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.tableStatements, 0);

    compare(names + QStringList{"Амиодарон"}, 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.tableStatements, 1);

    // Put first, the new name is the first of pairs: its candidates are
    // added to those kept, by one scan.
    compare(QStringList{"Амиодарон"} + names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.tableStatements, 1);
    compare(QStringList{"Амиодарон"} + names, 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.tableStatements, 0);
    compare(QStringList{"Кларитромицин", "Амиодарон", "Натрия_хлорид"} + names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.tableStatements, 1);
}

// A row gathered for one name that also holds a name added later comes
// before that name's own rows in the candidate table, not in the table: the
// added name looks only at what was gathered for it.
void TestDifferential::addedNameKeepsScanOrder()
{
    insert(
        {{1, "Амиодарон", "Дигоксин", "первый", ""}, {2, "Варфарин, Амиодарон", "Дигоксин", "второй", ""}});
    checker::CalculationStatistics s;
    compare({"Варфарин", "Дигоксин"}, 0, &s);
    compare({"Амиодарон", "Дигоксин"}, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.candidateStatements, 2);
    QCOMPARE(run(Strategy::Candidates, {"Амиодарон", "Дигоксин"}).lines,
             QStringList{"- Амиодарон + Дигоксин => первый"});
}

// Added candidates that would pass the limit beside the kept ones are
// gathered afresh, for the names of the calculation only.
void TestDifferential::addedBeyondTheLimit()
{
    fillFixedTable();
    // In the fixed table the names match 8 and 9 rows, then 9, 8 and 6, then
    // 4, 7 and 8.
    const int limit = 25;
    checker::CalculationStatistics s;
    compare({"Варфарин", "Дигоксин"}, limit, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.candidateStatements, 2);
    // Added, then gathered afresh: two scans.
    compare({"Аспирин", "Ибупрофен", "Амиодарон"}, limit, &s);
    QCOMPARE(s.candidateBuilds, 2);
    QCOMPARE(s.candidateStatements, 3);
    compare({"Лития карбонат", "Кларитромицин", "Варфарин"}, limit, &s);
    QCOMPARE(s.candidateBuilds, 2);
    QCOMPARE(s.candidateStatements, 3);
    // The kept candidates hold the first name; the second, at the end, needs only its warning.
    compare({"Варфарин", "Дигоксин"}, limit, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.candidateStatements, 1);
    QCOMPARE(s.tableStatements, 1);
}

void TestDifferential::rowsAppendedBetween_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("as the synchronisation appends") << "table";
    QTest::newRow("by another client") << "client";
    QTest::newRow("by another client, id below the highest") << "client, low id";
}

// A row appended between two calculations is found by the second, which
// gathers the candidates anew.
void TestDifferential::rowsAppendedBetween()
{
    QFETCH(QString, how);
    fillFixedTable();
    exec(QStringLiteral("delete from `vzaumod` where `id` = 40"));
    const QStringList names{"Кларитромицин", "Зопиклон", "Лития карбонат", "Варфарин", "Аспирин"};
    const QString line = QStringLiteral("- Зопиклон + Варфарин гидрохлорид => новая строка");
    compare(names);
    QVERIFY(!run(Strategy::Candidates, names).lines.contains(line));

    const QStringList row{how == QStringLiteral("client, low id") ? "40" : "1000", "Зопиклон",
                          "Варфарин гидрохлорид", "новая строка", ""};
    if (how == QStringLiteral("table")) {
        store::Table table(*conn, store::vzaumod::appendTable());
        table.open();
        table.append();
        const QStringList fields{"id", "mnn1", "mnn2", "effect", "Поле4"};
        for (int i = 0; i < fields.size(); ++i)
            table.setAsString(fields.at(i), row.at(i));
        table.post();
    } else {
        QStringList values;
        for (const QString& v : row)
            values << literal(v);
        QCOMPARE(server->run(
                     QStringLiteral("insert into `vzaumod` values (%1)").arg(values.join(QLatin1Char(',')))),
                 QString());
    }
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QVERIFY(run(Strategy::Candidates, names).lines.contains(line));
}

// The same count of rows and the same highest id, but other rows in another
// order, written by this process: the kept candidates are not used.
void TestDifferential::sameCountOtherRows()
{
    QRandomGenerator rng(7);
    QList<Row> rows = randomRows(rng, 60, 1);
    insert(rows);
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Амиодарон", "Ибупрофен", "Кларитромицин"};
    compare(names);
    exec(QStringLiteral("truncate table `vzaumod`"));
    std::reverse(rows.begin(), rows.end());
    for (Row& r : rows)
        r.effect += QStringLiteral(" (другой)");
    insert(rows);
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
}

void TestDifferential::editedByAnotherClient_data()
{
    QTest::addColumn<QString>("edit");
    // None of them changes the row count or the highest id.
    QTest::newRow("effect updated")
        << "update `vzaumod` set `effect` = 'изменён' where `mnn1` like '%Варфарин%'";
    QTest::newRow("names updated")
        << "update `vzaumod` set `mnn1` = 'Аспирин', `mnn2` = 'Дигоксин' where `id` between 30 and 50";
    QTest::newRow("row deleted, its id inserted anew")
        << "delete from `vzaumod` where `id` = 7; "
           "insert into `vzaumod` values (7, 'Варфарин', 'Аспирин', 'новая строка 7', '')";
    QTest::newRow("truncated and reloaded")
        << "create table `copy` as select * from `vzaumod`; truncate table `vzaumod`; "
           "insert into `vzaumod` select `id`, `mnn2`, `mnn1`, concat('обратно ', `effect`), `Поле4` "
           "from `copy` order by `id` desc; drop table `copy`";
}

// Another client changes rows between two calculations of one run, keeping
// the row count and the highest id: the second calculation shows the table
// as it is now.
void TestDifferential::editedByAnotherClient()
{
    QFETCH(QString, edit);
    fillFixedTable();
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Лития карбонат", "Ибупрофен"};
    compare(names);
    const QStringList before = run(Strategy::Plain, names).lines;
    QCOMPARE(server->run(edit), QString());
    QVERIFY(run(Strategy::Plain, names).lines != before);
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    compare(names.mid(1));
}

// Ids in order: the candidates are read through the index, kept, and
// nothing reads the whole table.
void TestDifferential::throughTheIndex()
{
    fillFixedTable(true);
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Лития карбонат", "Ибупрофен"};
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.tableStatements, 0);
    QVERIFY(s.keyedStatements > 0);
    QCOMPARE(s.candidateStatements, 5);
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.keyedStatements, 0);
    // Appended at the end: its warning through the index.
    compare(names + QStringList{"Амиодарон"}, 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
    QCOMPARE(s.keyedStatements, 1);
    QCOMPARE(s.tableStatements, 0);
    // Rows the synchronisation appends are found.
    QRandomGenerator rng(5);
    append(randomRows(rng, 30, 200, true));
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.tableStatements, 0);
}

void TestDifferential::broadNameAnywhere_data()
{
    QTest::addColumn<int>("at");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("in the middle") << 3;
    QTest::newRow("last") << 5;
}

// A name that matches more rows than the candidates may hold: its pairs
// through the index by the other name's rows, its warning by the names it
// may begin, wherever it stands in the list.
void TestDifferential::broadNameAnywhere()
{
    QFETCH(int, at);
    fillFixedTable(true);
    QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Лития карбонат", "Ибупрофен"};
    names.insert(at, QStringLiteral("и"));
    checker::CalculationStatistics s;
    // "ин" alone matches more rows than the limit, the others together fewer.
    const int limit = 50;
    store::Query count(*conn);
    count.openSql(
        {QStringLiteral("select sum(`mnn1` like '%и%'), sum(`mnn1` like '%Варфарин%' or `mnn1` like "
                        "'%Аспирин%' or `mnn1` like '%Дигоксин%' or `mnn1` like '%Лития карбонат%' "
                        "or `mnn1` like '%Ибупрофен%') from `vzaumod`")});
    QVERIFY(count.field(0).toInt() > limit);
    QVERIFY(count.field(1).toInt() <= limit);
    compare(names, limit, &s);
    QCOMPARE(s.tableStatements, 0);
    compare(names, limit, &s);
    QCOMPARE(s.tableStatements, 0);
    QCOMPARE(s.candidateBuilds, 0);
    // Two broad names: their pair goes to the whole table, for its first row.
    names.insert(at, QStringLiteral("ро"));
    compare(names, limit, &s);
}

// Without the index the candidates are gathered by a scan at every
// calculation: nothing ties them to the table.
void TestDifferential::withoutIndexNothingIsKept()
{
    fillFixedTable(true);
    vindex::drop(*conn);
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин"};
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.keyedStatements, 0);
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
}

void TestDifferential::candidatesGone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("table dropped") << "drop";
    QTest::newRow("description lost") << "forget";
    QTest::newRow("connection opened anew") << "reconnect";
}

// Whatever of the kept candidates is gone, the lines stay those of the plain
// statements, and the candidates are gathered anew.
void TestDifferential::candidatesGone()
{
    QFETCH(QString, how);
    fillFixedTable();
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Лития карбонат", "Ибупрофен"};
    compare(names);
    if (how == QStringLiteral("drop")) {
        store::Query q(*conn);
        q.execSql({store::vzaumod::dropCandidatesStatement()});
    } else if (how == QStringLiteral("forget")) {
        store::Query q(*conn);
        q.openSql({store::vzaumod::clearCandidateStateStatement()});
    } else {
        conn->close();
    }
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
    QCOMPARE(s.tableStatements, 1);
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 0);
}

// A connection the server has dropped is opened anew before the next
// statement; the candidates went with the old session and are gathered
// again, and the lines stay those of the plain statements.
void TestDifferential::lostConnectionOpenedAnew()
{
    fillFixedTable();
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин"};
    compare(names);
    store::Query id(*conn);
    id.openSql({QStringLiteral("select connection_id()")});
    QCOMPARE(server->run(QStringLiteral("kill %1").arg(id.field(0))), QString());
    id.close();
    checker::CalculationStatistics s;
    compare(names, 0, &s);
    QCOMPARE(s.candidateBuilds, 1);
}

void TestDifferential::tooManyCandidates_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("limit");
    QTest::newRow("empty name") << QStringList{"Варфарин", "", "Аспирин", "Дигоксин", ""} << 30;
    QTest::newRow("wildcard alone") << QStringList{"%", "Варфарин", "Ибупрофен"} << 30;
    QTest::newRow("one letter, first") << QStringList{"а", "Варфарин", "Ибупрофен", "Дигоксин"} << 30;
    QTest::newRow("every name too many") << QStringList{"а", "и", "н"} << 5;
    QTest::newRow("together too many") << QStringList{"Варфарин", "Аспирин", "Дигоксин", "Ибупрофен"} << 12;
}

// Candidates beyond the limit are not gathered: the names that match most
// go to the whole table, the others to the candidates.
void TestDifferential::tooManyCandidates()
{
    QFETCH(QStringList, names);
    QFETCH(int, limit);
    fillFixedTable();
    checker::CalculationStatistics s;
    compare(names, limit, &s);
    QVERIFY(s.tableStatements > 1);
    compare(names, limit, &s);
    compare(names + QStringList{"Амиодарон"}, limit, &s);
    compare(QStringList{"Амиодарон"} + names, limit, &s);
}

// A user who may not create temporary tables gets the plain lines.
void TestDifferential::noTemporaryTables()
{
    fillFixedTable();
    QCOMPARE(
        server->run(QStringLiteral("CREATE USER 'reader'@'%'; GRANT SELECT ON adverse_l.* TO 'reader'@'%';")),
        QString());
    store::ConnectionSettings settings = server->settings();
    settings.user = QStringLiteral("reader");
    store::Connection reader(settings);
    const QStringList names{"Варфарин", "Аспирин", "Дигоксин", "Лития карбонат"};
    const QStringList plain = run(Strategy::Plain, names).lines;
    store::Query pairs(reader);
    store::Query warnings(reader);
    Calculation calculation(pairs, warnings);
    QCOMPARE(calculation.run(names).lines, plain);
    QCOMPARE(calculation.statistics().candidateStatements, 0);
}

QTEST_GUILESS_MAIN(TestDifferential)
#include "tst_differential.moc"
