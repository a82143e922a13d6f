// The main window's questions about the name in its search box, without a
// window, over a real server: is the name in the table, and is it an alias of
// a name the table holds.
#include "checker/calc/NameLookup.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QTest>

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

private:
    TestServer server;
    store::Connection conn{server.settings()};
};

void TestLookup::initTestCase()
{
    REQUIRE_SERVER(server);
    QCOMPARE(server.run(QStringLiteral("INSERT INTO vzaumod VALUES (") + rows.join(QStringLiteral("), (")) +
                        QStringLiteral(");")),
             QString());
}

void TestLookup::inTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("whole name") << "Варфарин" << true;
    QTest::newRow("part of a name") << "фарин" << true;
    QTest::newRow("only in an effect") << "Кровотечение" << false;
    QTest::newRow("underscore stands for any letter") << "В_рфарин" << true;
    QTest::newRow("double quotes") << "Кислота \"особая\"" << true;
    QTest::newRow("apostrophe") << "О'Брайена" << true;
    QTest::newRow("empty name held by the table") << "" << true;
    QTest::newRow("unknown") << "Дигоксин" << false;
    QTest::newRow("quotes and a backslash") << "\"'\\" << false;
    QTest::newRow("trailing backslash") << "вар\\" << false;
}

void TestLookup::inTable()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    store::Query presence(conn), alias(conn);
    QCOMPARE(checker::NameLookup(presence, alias).inTable(text), found);
}

void TestLookup::heldName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("held"); // null: not an alias
    const QString acid = QStringLiteral("Ацетилсалициловая кислота");
    QTest::newRow("alias") << "Аспирин" << acid;
    QTest::newRow("alias in another case") << "аспирин" << acid;
    QTest::newRow("alias in capitals") << "АСПИРИН" << acid;
    QTest::newRow("prefix of an alias") << "Аспир" << QString();
    QTest::newRow("held name") << "Варфарин" << QString();
    QTest::newRow("warning row") << "Раствор О'Брайена" << QString();
    QTest::newRow("quote") << "\"" << QString();
    QTest::newRow("alias and a quote") << "Аспирин'" << QString();
}

void TestLookup::heldName()
{
    QFETCH(QString, text);
    QFETCH(QString, held);
    store::Query presence(conn), alias(conn);
    const std::optional<QString> found = checker::NameLookup(presence, alias).heldName(text);
    QCOMPARE(found.has_value(), !held.isNull());
    if (found)
        QCOMPARE(*found, held);
}

void TestLookup::failingStatementThrows()
{
    store::ConnectionSettings gone = server.settings();
    gone.port = TestServer::freePort();
    store::Connection broken(gone);
    store::Query presence(broken), alias(broken);
    checker::NameLookup names(presence, alias);
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, names.inTable(QStringLiteral("Варфарин")));
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, names.heldName(QStringLiteral("Аспирин")));
}

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
