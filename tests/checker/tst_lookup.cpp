// The main window's questions about the name in its search box, without a
// window, over a real server: is the name in the table, and is it an alias of
// a name the table holds. Asked of the whole table and through the table's
// index, with the same answers.
#include "checker/calc/NameLookup.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/NameIndex.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "store/VzaumodIndex.h"
#include "support/TestServer.h"

#include <QRandomGenerator>
#include <QTest>

namespace vindex = store::vzaumod::index;

namespace
{
// id, mnn1, mnn2, effect, Поле4: pairs, an alias row, a warning row, an empty name.
const QStringList rows = {
    QStringLiteral("1, 'Варфарин', 'Кларитромицин', 'Кровотечение', ''"),
    QStringLiteral("2, 'Кларитромицин', 'Варфарин', 'Кровотечение', ''"),
    QStringLiteral("3, 'Аспирин', '*', '', 'Ацетилсалициловая кислота'"),
    QStringLiteral("4, 'Кислота \"особая\"', 'Варфарин', 'Кавычки', ''"),
    QStringLiteral("5, 'Раствор О\\'Брайена', '', 'Апостроф', '*'"),
    QStringLiteral("6, '', 'Пусто', 'Пустое имя', ''"),
};
} // namespace

// Runs NameLookup's two questions over the vzaumod rows that initTestCase inserts once. Most cases
// ask twice: first with no TableNames, which goes to the whole table, then with a TableNames after
// vindex::ensure has built the index. Both answers must match the expected one.
class TestLookup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void inTable_data();
    void inTable();
    void heldName_data();
    void heldName();
    void failingStatementThrows();
    void throughTheIndexAsOfTheTable_data();
    void throughTheIndexAsOfTheTable();

private:
    // conn is built from server's settings, and members are initialised in declaration order, so
    // server has to stay declared before conn.
    TestServer server;
    store::Connection conn{server.settings()};
};

void TestLookup::initTestCase()
{
    REQUIRE_SERVER(server);
    // The rows join into one statement, "INSERT INTO vzaumod VALUES (1, …), (2, …), …, (6, …);".
    // Any text run returns, such as a server error, fails the comparison.
    QCOMPARE(server.run(QStringLiteral("INSERT INTO vzaumod VALUES (") + rows.join(QStringLiteral("), (")) +
                        QStringLiteral(");")),
             QString());
}

void TestLookup::inTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("whole name") << "Варфарин" << true;
    // A part of a name is found, so inTable matches anywhere inside a name, not only whole names.
    QTest::newRow("part of a name") << "фарин" << true;
    // "Кровотечение" is held only in the effect column, so the effect column is not searched.
    QTest::newRow("only in an effect") << "Кровотечение" << false;
    // The expected answer makes '_' stand for any one letter, so "В_рфарин" matches row 1.
    QTest::newRow("underscore stands for any letter") << "В_рфарин" << true;
    QTest::newRow("double quotes") << "Кислота \"особая\"" << true;
    // Row 5's INSERT writes O\'Брайена, which the server stores with a plain apostrophe. The
    // apostrophe in the text must neither break the statement nor fail to match.
    QTest::newRow("apostrophe") << "О'Брайена" << true;
    // Row 6 holds an empty mnn1, so the empty text is found.
    QTest::newRow("empty name held by the table") << "" << true;
    QTest::newRow("unknown") << "Дигоксин" << false;
    QTest::newRow("quotes and a backslash") << "\"'\\" << false;
    // The trailing backslash is matched as a character, so "вар\" matches no name.
    QTest::newRow("trailing backslash") << "вар\\" << false;
}

void TestLookup::inTable()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    // NameLookup is given two queries, one for the presence question and one for the alias
    // question.
    store::Query presence(conn), alias(conn);
    QCOMPARE(checker::NameLookup(presence, alias).inTable(text), found);
    // The TableNames lookup needs the index in place, and built reports that ensure produced it.
    QVERIFY(vindex::ensure(conn, -1).built);
    store::TableNames names;
    QCOMPARE(checker::NameLookup(presence, alias, &names).inTable(text), found);
    // The index is dropped so that the next data row's first question again runs with no index on
    // the server.
    vindex::drop(conn);
}

void TestLookup::heldName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("held"); // null: not an alias
    const QString acid = QStringLiteral("Ацетилсалициловая кислота");
    // Row 3 is the alias row: '*' in mnn2 and the held name in Поле4.
    QTest::newRow("alias") << "Аспирин" << acid;
    QTest::newRow("alias in another case") << "аспирин" << acid;
    QTest::newRow("alias in capitals") << "АСПИРИН" << acid;
    // A prefix of an alias gives no answer, so, unlike inTable, heldName needs the whole name. The
    // letter case of the text does not matter.
    QTest::newRow("prefix of an alias") << "Аспир" << QString();
    QTest::newRow("held name") << "Варфарин" << QString();
    // Row 5 has '*' in Поле4 but an empty mnn2, so it is no alias.
    QTest::newRow("warning row") << "Раствор О'Брайена" << QString();
    QTest::newRow("quote") << "\"" << QString();
    // A trailing apostrophe must give no answer rather than break the statement.
    QTest::newRow("alias and a quote") << "Аспирин'" << QString();
}

void TestLookup::heldName()
{
    QFETCH(QString, text);
    QFETCH(QString, held);
    store::Query presence(conn), alias(conn);
    QVERIFY(vindex::ensure(conn, -1).built);
    store::TableNames names;
    // Both ways are asked in one loop, the whole table first and then the index. The cast gives
    // the initializer list a single element type.
    for (store::TableNames* way : {static_cast<store::TableNames*>(nullptr), &names}) {
        const std::optional<QString> found = checker::NameLookup(presence, alias, way).heldName(text);
        QCOMPARE(found.has_value(), !held.isNull());
        if (found)
            QCOMPARE(*found, held);
    }
    vindex::drop(conn);
}

void TestLookup::failingStatementThrows()
{
    store::ConnectionSettings gone = server.settings();
    // The port from TestServer::freePort replaces the server's, so every statement on broken
    // fails.
    gone.port = TestServer::freePort();
    store::Connection broken(gone);
    store::Query presence(broken), alias(broken);
    checker::NameLookup names(presence, alias);
    // A failing statement must throw DbFailure from both methods, not answer false or nothing.
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, names.inTable(QStringLiteral("Варфарин")));
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, names.heldName(QStringLiteral("Аспирин")));
}

void TestLookup::throughTheIndexAsOfTheTable_data()
{
    QTest::addColumn<bool>("inOrder");
    QTest::newRow("ids in order") << true;
    QTest::newRow("ids in random order") << false;
}

// Over a random table of aliases in letter-case variants and with blanks,
// several for one name, the answers through the index are those of the
// statements over the whole table, the first alias row included.
void TestLookup::throughTheIndexAsOfTheTable()
{
    QFETCH(bool, inOrder);
    // The bases cover letter-case variants, a trailing blank, a '_', an apostrophe, a backslash,
    // the empty name and a lone blank.
    const QStringList bases{"Аспирин",    "аспирин ", "АСПИРИН",         "Натрия_хлорид",
                            "Раствор 5%", "О'Брайен", "Обратная\\черта", "",
                            " ",          "Вар"};
    // Fixed seeds give each data row the same table on every run.
    QRandomGenerator rng(inOrder ? 3 : 4);
    QStringList values;
    QList<int> ids;
    // The ids run from 100 to 299, above the six fixed rows, so "id >= 100" deletes only these.
    for (int i = 0; i < 200; ++i)
        ids << 100 + i;
    if (!inOrder)
        std::shuffle(ids.begin(), ids.end(), rng);
    for (int id : ids) {
        const QString mnn1 = bases.at(int(rng.bounded(int(bases.size()))));
        // About one row in three becomes an alias with "Держит <id>" as its held name. Several
        // aliases can share one name, so the first alias row decides the answer.
        const bool alias = rng.bounded(3) == 0;
        values << QStringLiteral("(%1, \"%2\", \"%3\", '', \"%4\")")
                      .arg(id)
                      .arg(store::sqlText(mnn1), alias ? QStringLiteral("*") : QStringLiteral("Другое"),
                           alias ? QStringLiteral("Держит %1").arg(id) : QString());
    }
    QCOMPARE(server.run(QStringLiteral("DELETE FROM vzaumod WHERE id >= 100; INSERT INTO vzaumod VALUES ") +
                        values.join(QLatin1Char(',')) + QLatin1Char(';')),
             QString());
    QVERIFY(vindex::ensure(conn, -1).built);
    QCOMPARE(vindex::read(conn).ordered, inOrder);
    store::Query presence(conn), alias(conn);
    store::TableNames names;
    checker::NameLookup plain(presence, alias), indexed(presence, alias, &names);
    // The texts add the LIKE wildcards "%" and "_", part of a name, and case variants with extra
    // blanks.
    const QStringList texts = bases + QStringList{"аспирин  ", "%", "_", "спир", "Нет такого", "вар", "ВАР "};
    for (const QString& text : texts) {
        QCOMPARE(indexed.inTable(text), plain.inTable(text));
        QCOMPARE(indexed.heldName(text), plain.heldName(text));
    }
    vindex::drop(conn);
    // The random rows are removed so that only the six fixed rows remain on the server.
    QCOMPARE(server.run(QStringLiteral("DELETE FROM vzaumod WHERE id >= 100;")), QString());
}

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
