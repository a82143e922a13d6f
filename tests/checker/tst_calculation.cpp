// The interaction calculation against a real server with a small table.
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>

using checker::Calculation;
using Strategy = checker::Calculation::Strategy;

// Registering the metatype lets a Strategy value be a QTest data column and be read back with
// QFETCH, as failureKeepsLinesSoFar_data and failureKeepsLinesSoFar do.
Q_DECLARE_METATYPE(Strategy)

namespace
{
// Columns are id, mnn1, mnn2, effect and the fifth column; rows with '*' in the fifth column are
// warnings for their mnn1. Row 2 repeats the pair of row 1, row 4 has an empty effect, and rows 5
// and 6 give Дигоксин two warnings. Inside the raw string, the doubled backslash of row 9 is what
// the server's string literal reads as one backslash.
const char* fixture = R"SQL(
INSERT INTO vzaumod VALUES
 (1, 'Варфарин', 'Ацетилсалициловая кислота', 'Кровотечение', ''),
 (2, 'Варфарин', 'Ацетилсалициловая кислота', 'Второй ряд той же пары', ''),
 (3, 'Симвастатин', 'Кларитромицин', 'Миопатия', ''),
 (4, 'Дигоксин', 'Амиодарон', '', ''),
 (5, 'Дигоксин', '', 'Узкий терапевтический диапазон', '*'),
 (6, 'Дигоксин', '', 'Второе предупреждение', '*'),
 (7, 'Лития карбонат', 'Ибупрофен', 'Литиевая интоксикация', ''),
 (8, 'Лития карбонат', '', 'Контроль концентрации лития', '*'),
 (9, 'Препарат "А"', 'Натрия\\хлорид', 'Кавычки и обратная черта', ''),
 (10, 'Аспирин', '*', '', 'Ацетилсалициловая кислота');
)SQL";
}

class TestCalculation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void lines_data();
    void lines();
    void collectsEmptyPositions();
    void statementCounts_data();
    void statementCounts();
    void emptyListClearsResult();
    void failureKeepsLinesSoFar_data();
    void failureKeepsLinesSoFar();

private:
    // Each call builds fresh Query objects on the shared connection. Anything the Candidates
    // strategy keeps between calls therefore lives in the server session, not in these objects.
    QStringList calculate(const QStringList& names, QList<int>* positions = nullptr,
                          Strategy strategy = Strategy::Candidates);
    // Reads the Value column of the one row that SHOW SESSION STATUS returns for Com_select. The
    // tests use the difference between two readings as the number of SELECT statements sent in
    // between.
    long long comSelect();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
};

void TestCalculation::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    // The server's run returns an empty string on success, so any error text makes the comparison
    // fail and shows the message.
    QCOMPARE(server->run(QString::fromUtf8(fixture)), QString());
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestCalculation::cleanupTestCase()
{
    // The connection is released before the server it talks to.
    conn.reset();
    server.reset();
}

QStringList TestCalculation::calculate(const QStringList& names, QList<int>* positions, Strategy strategy)
{
    store::Query pairs(*conn);
    store::Query warnings(*conn);
    // Both queries use one connection, so pair and warning statements share a session.
    const checker::CalculationResult result = Calculation(pairs, warnings, strategy).run(names);
    if (positions)
        *positions = result.emptyPositions;
    return result.lines;
}

long long TestCalculation::comSelect()
{
    store::Query q(*conn);
    q.addLine(QStringLiteral("show session status like 'Com_select'"));
    q.open();
    return q.field(1).toLongLong();
}

void TestCalculation::lines_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // Expected lines have the form "- mnn1 + mnn2 => effect".
    const QString warfarin = QStringLiteral("- Варфарин + Ацетилсалициловая кислота => Кровотечение");

    // Row 2 matches the same pair, but only the first row of a pair yields a line.
    QTest::newRow("one pair, first row of several")
        << QStringList{"Варфарин", "Ацетилсалициловая кислота"} << QStringList{warfarin};
    QTest::newRow("pairs in order, unknown pairs dropped")
        << QStringList{"Варфарин", "Ацетилсалициловая кислота", "Симвастатин", "Кларитромицин"}
        << QStringList{warfarin, "- Симвастатин + Кларитромицин => Миопатия"};
    // The first name is matched against mnn1 and the second against mnn2, so swapping them finds
    // no row.
    QTest::newRow("reverse order only finds nothing")
        << QStringList{"Кларитромицин", "Симвастатин"} << QStringList{};
    // Names match as fragments of the stored names, and the line shows the stored names.
    QTest::newRow("part of a name shows stored names")
        << QStringList{"фарин", "кислота"} << QStringList{warfarin};
    // The characters _ and % in a name are not escaped, so they keep their LIKE meaning.
    QTest::newRow("wildcards act as wildcards")
        << QStringList{"В_рфарин", "Ацет%кислота"} << QStringList{warfarin};
    // A pair with an empty effect still gives a line. The warnings follow after an empty line, and
    // only the first of Дигоксин's two warning rows (row 5, not row 6) is shown.
    QTest::newRow("empty effect stays, first warning only")
        << QStringList{"Дигоксин", "Амиодарон"}
        << QStringList{"- Дигоксин + Амиодарон => ", "", "Обратите внимание: Узкий терапевтический диапазон"};
    // The pair row matches by fragment, but a warning needs mnn1 to begin with the name.
    // "карбонат" is not at the start of "Лития карбонат", so no warning line follows.
    QTest::newRow("warning needs the beginning of the name")
        << QStringList{"карбонат", "Ибупрофен"}
        << QStringList{"- Лития карбонат + Ибупрофен => Литиевая интоксикация"};
    QTest::newRow("warning for a prefix")
        << QStringList{"Лития", "Ибупрофен"}
        << QStringList{"- Лития карбонат + Ибупрофен => Литиевая интоксикация", "",
                       "Обратите внимание: Контроль концентрации лития"};
    // The pair (Дигоксин, Дигоксин) matches no row, so there is no pair line. Each of the two
    // occurrences still gets its own blank line and warning.
    QTest::newRow("duplicate name: pair with itself, warning twice")
        << QStringList{"Дигоксин", "Дигоксин"}
        << QStringList{"", "Обратите внимание: Узкий терапевтический диапазон", "",
                       "Обратите внимание: Узкий терапевтический диапазон"};
    // A single name forms no pair, so only its warning is produced.
    QTest::newRow("one name") << QStringList{"Лития карбонат"}
                              << QStringList{"", "Обратите внимание: Контроль концентрации лития"};
    QTest::newRow("quote and backslash in names")
        << QStringList{"Препарат \"А\"", "Натрия\\хлорид"}
        << QStringList{"- Препарат \"А\" + Натрия\\хлорид => Кавычки и обратная черта"};
    // Of the six pairs only (", \) matches row 9. The apostrophe and "'; --" find nothing and
    // break no statement.
    QTest::newRow("lone quotes and backslash match literally")
        << QStringList{"'", "\"", "\\", "'; --"}
        << QStringList{"- Препарат \"А\" + Натрия\\хлорид => Кавычки и обратная черта"};
    // "*" matches row 10's mnn2 like any text. Row 10's fifth column is not "*", so it yields no
    // warning.
    QTest::newRow("marker rows match like any row")
        << QStringList{"Аспирин", "*"} << QStringList{"- Аспирин + * => "};
    // The name with a character the code page lacks finds no pair and no warning, and the run does
    // not fail. The pair found earlier stays.
    QTest::newRow("a character the tables' code page lacks finds nothing")
        << QStringList{"Симвастатин", "Кларитромицин", "Дигоксин\u0098"}
        << QStringList{"- Симвастатин + Кларитромицин => Миопатия"};
}

// Both ways of asking: every statement of the whole table, and over the
// candidate rows (twice: gathered, then kept).
void TestCalculation::lines()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(calculate(names, nullptr, Strategy::Plain), expected);
    QCOMPARE(calculate(names), expected);
    QCOMPARE(calculate(names), expected);
}

void TestCalculation::collectsEmptyPositions()
{
    for (const Strategy strategy : {Strategy::Plain, Strategy::Candidates}) {
        QList<int> positions;
        calculate({"Симвастатин", "Варфарин", "Ацетилсалициловая кислота", "Кларитромицин"}, &positions,
                  strategy);
        // Pairs: (С,В) (С,А) (С,К) (В,А) (В,К) (А,К); found only at 2 and 3.
        QCOMPARE(positions, (QList<int>{0, 1, 4, 5}));
    }
}

void TestCalculation::statementCounts_data()
{
    QTest::addColumn<int>("n");
    // Sizes 0 and 1 cover the cases without any pair.
    for (int n : {0, 1, 2, 3, 5})
        QTest::addRow("%d names", n) << n;
}

void TestCalculation::statementCounts()
{
    QFETCH(int, n);
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("Имя%1").arg(i);
    const long long before = comSelect();
    calculate(names, nullptr, Strategy::Plain);
    // Plain asks one statement per pair (i < j) and one per name. For example, n = 5 gives 10 + 5
    // = 15 statements, and n = 0 gives 0.
    QCOMPARE(comSelect() - before, static_cast<long long>(n * (n - 1) / 2 + n));
}

void TestCalculation::emptyListClearsResult()
{
    for (const Strategy strategy : {Strategy::Plain, Strategy::Candidates}) {
        // The positions start non-empty to show that run replaces them rather than appending.
        QList<int> positions{99};
        const long long before = comSelect();
        QCOMPARE(calculate({}, &positions, strategy), QStringList{});
        QCOMPARE(positions, QList<int>{});
        // An empty list sends no SELECT at all.
        QCOMPARE(comSelect() - before, 0LL);
    }
}

void TestCalculation::failureKeepsLinesSoFar_data()
{
    QTest::addColumn<Strategy>("strategy");
    QTest::addColumn<QString>("rights");
    QTest::newRow("plain") << Strategy::Plain << "SELECT";
    // The Candidates strategy is given CREATE TEMPORARY TABLES here. The next row withholds it, so
    // candidates cannot be gathered.
    QTest::newRow("candidates") << Strategy::Candidates << "SELECT, CREATE TEMPORARY TABLES";
    QTest::newRow("candidates, no temporary tables") << Strategy::Candidates << "SELECT";
}

// A user allowed only a few statements makes a statement fail in the middle
// of a calculation: what was appended before stays, unfiltered.
void TestCalculation::failureKeepsLinesSoFar()
{
    QFETCH(Strategy, strategy);
    QFETCH(QString, rights);
    // Four names form six pairs, and only pair 0 (Варфарин, Ацетилсалициловая кислота) matches.
    // "Нечто" matches nothing, so once the clean-up has run the empty positions are 1 to 5.
    const QStringList names{"Варфарин", "Ацетилсалициловая кислота", "Нечто", "Лития карбонат"};
    const QString found = QStringLiteral("- Варфарин + Ацетилсалициловая кислота => Кровотечение");
    QList<QStringList> seen;
    bool finished = false;
    // Raising MAX_QUERIES_PER_HOUR one step at a time makes each run fail one statement later,
    // until a run completes. The cap of 24 is an upper bound on the search.
    for (int limit = 1; limit <= 24 && !finished; ++limit) {
        // Each data tag and limit get their own user, so each run starts with a fresh hourly
        // counter. Characters outside [a-z0-9_], such as the spaces and commas of the data tags,
        // become underscores.
        const QString user =
            QStringLiteral("limited%1_%2")
                .arg(QTest::currentDataTag())
                .arg(limit)
                .replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
        QCOMPARE(server->run(QStringLiteral("CREATE USER '%1'@'%' WITH MAX_QUERIES_PER_HOUR %2;"
                                            "GRANT %3 ON adverse_l.* TO '%1'@'%';")
                                 .arg(user)
                                 .arg(limit)
                                 .arg(rights)),
                 QString());
        store::ConnectionSettings s = server->settings();
        s.user = user;
        store::Connection limited(s);
        store::Query pairs(limited);
        store::Query warnings(limited);
        try {
            Calculation(pairs, warnings, strategy).run(names);
            finished = true; // the limit is no longer reached
        } catch (const checker::CalculationFailure& e) {
            // Only a failure from the query limit is expected; any other error fails the test with
            // its message.
            QVERIFY2(e.message().contains(QStringLiteral("max_queries_per_hour")), qPrintable(e.message()));
            seen << e.partial().lines;
            // The positions are known once the clean-up step ran, and only then.
            if (e.partial().lines.contains(checker::emptyResultLine))
                QVERIFY(!e.partial().cleanedUp);
            if (e.partial().cleanedUp)
                QCOMPARE(e.partial().emptyPositions, (QList<int>{1, 2, 3, 4, 5}));
            else
                QVERIFY(e.partial().emptyPositions.isEmpty());
        }
    }
    QVERIFY2(finished, "every run failed");
    const QString e = checker::emptyResultLine;
    // Before the clean-up, each unmatched pair adds one emptyResultLine after the found line,
    // giving six lines for six pairs.
    const QStringList pairLines{found, e, e, e, e, e};
    // What stays is the lines of the pairs before the failing one, or, once
    // all pairs ran and the empty lines are gone, the found line.
    for (const QStringList& lines : std::as_const(seen))
        QVERIFY2(lines == QStringList{found} ||
                     (lines.size() < pairLines.size() && lines == pairLines.mid(0, lines.size())),
                 qPrintable(lines.join(QLatin1Char('|'))));
    // Among the warnings: the plain way asks one statement per name, the
    // candidates answer those of the first names from their pairs'
    // statement.
    QVERIFY2(seen.count(QStringList{found}) >= (strategy == Strategy::Plain ? 2 : 1),
             "no run failed among the warnings");
    if (strategy == Strategy::Plain) {
        // Failing at the third pair keeps the empty line of the second.
        QVERIFY2(seen.contains((QStringList{found, e})), "no run failed at the third pair");
        // Failing at the last pair keeps all empty lines before it.
        QVERIFY2(seen.contains((QStringList{found, e, e, e, e})), "no run failed at the last pair");
    } else {
        // The pairs of one first name come from one statement: the run fails
        // at the first pair of a later first name.
        QVERIFY2(seen.contains((QStringList{found, e, e})), "no run failed among the pairs");
    }
}

// Runs the tests with a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestCalculation)
#include "tst_calculation.moc"
