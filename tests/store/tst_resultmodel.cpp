// A result read once into memory, against a real server: every row and field
// as text, the record count, open and closed.
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/ResultModel.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using store::Connection;
using store::Query;
using store::ResultModel;

// Each test runs against a live TestServer connection; init empties the tables first, so a test
// sees only the rows it inserts itself.
class TestResultModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void readsEveryRowAndField();
    void emptyResultIsOpenWithNoRows();
    void closeAndFailedReload();

private:
    // Closes the query and clears its statement before adding the new line, so one Query can be
    // reused for a second statement. A statement that fails throws out of q.open().
    void open(Query& q, const QString& sql)
    {
        q.close();
        q.clearSql();
        q.addLine(sql);
        q.open();
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Connection> conn;
};

void TestResultModel::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<Connection>(server->settings());
}

void TestResultModel::init()
{
    // emptyResultIsOpenWithNoRows depends on this, because it reads vzaumod without inserting
    // anything.
    server->clearTables();
}

void TestResultModel::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

void TestResultModel::readsEveryRowAndField()
{
    // Ids are inserted as 3, 1, 2 so that the "order by `id`" below decides the row order. The
    // info row leaves date_ and text_ NULL for the second half of the test.
    QCOMPARE(
        server->run(QStringLiteral("INSERT INTO vzaumod VALUES (3,'Варфарин','Аспирин','Кровотечение',''),"
                                   "(1,'Дигоксин','Амиодарон','Интоксикация','*'),"
                                   "(2,'Аспирин','*','','Ацетилсалициловая кислота');"
                                   "INSERT INTO info (`new`, `date_`, `text_`) VALUES ('1', NULL, NULL);")),
        QString());
    Query q(*conn);
    open(q, QStringLiteral("select * from `vzaumod` order by `id`"));
    ResultModel model;
    // The spy is attached before the first load, so it counts the opening signal.
    QSignalSpy opened(&model, &ResultModel::openChanged);
    model.load(q);
    QVERIFY(model.isOpen());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(model.recordCount(), 3);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.fieldNames(), QStringList({"id", "mnn1", "mnn2", "effect", "Поле4"}));
    // Name lookup ignores case, Cyrillic included: "поле4" finds "Поле4" at 4 and "MNN1" finds 1.
    // A name from another table, such as date_, gives -1.
    QCOMPARE(model.fieldPosition(QStringLiteral("поле4")), 4);
    QCOMPARE(model.fieldPosition(QStringLiteral("MNN1")), 1);
    QCOMPARE(model.fieldPosition(QStringLiteral("date_")), -1);
    // Row 0 holds id 1 after ordering, and column 1 is mnn1.
    QCOMPARE(model.text(0, 1), QStringLiteral("Дигоксин"));
    QCOMPARE(model.text(1, 4), QStringLiteral("Ацетилсалициловая кислота"));
    // Row 1 is id 2, whose effect is the empty string.
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral(""));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Поле4"));
    // Values come in row order, ids 1, 2 and 3.
    QCOMPARE(model.columnValues(1), QStringList({"Дигоксин", "Аспирин", "Варфарин"}));
    // Row 3 is past the last row, and it reads as a null QString.
    QCOMPARE(model.text(3, 1), QString());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    // The query's cursor is back on the first row.
    QCOMPARE(q.field(1), QStringLiteral("Дигоксин"));

    // NULL fields read as empty text.
    open(q, QStringLiteral("select * from `info`"));
    model.load(q);
    QCOMPARE(model.recordCount(), 1);
    // Columns 2 and 3 are date_ and text_, both inserted as NULL.
    QCOMPARE(model.text(0, 2), QString());
    QCOMPARE(model.text(0, 3), QString());
    // Loading a model that is already open does not emit openChanged again, so the count stays at
    // 1.
    QCOMPARE(opened.size(), 1);
}

void TestResultModel::emptyResultIsOpenWithNoRows()
{
    Query q(*conn);
    open(q, QStringLiteral("select * from `vzaumod`"));
    ResultModel model;
    model.load(q);
    QVERIFY(model.isOpen());
    QCOMPARE(model.recordCount(), 0);
    // A result with no rows still carries the five column names.
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.columnValues(1), QStringList());
}

void TestResultModel::closeAndFailedReload()
{
    QCOMPARE(
        server->run(QStringLiteral("INSERT INTO vzaumod VALUES (1,'Варфарин','Аспирин','Кровотечение','');")),
        QString());
    Query q(*conn);
    ResultModel model;
    QVERIFY(!model.isOpen());
    QCOMPARE(model.recordCount(), 0);
    open(q, QStringLiteral("select * from `vzaumod`"));
    model.load(q);
    // Attached after load, so only the signal from close is counted; its argument is false.
    QSignalSpy opened(&model, &ResultModel::openChanged);
    model.close();
    QVERIFY(!model.isOpen());
    QCOMPARE(model.recordCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toBool(), false);

    // A statement that fails never reaches the model.
    QVERIFY_THROWS_EXCEPTION(store::DbFailure, open(q, QStringLiteral("select * from `no_such_table`")));
    QVERIFY(!q.isOpen());
    QCOMPARE(q.readAll(), QVector<QString>());
}

QTEST_GUILESS_MAIN(TestResultModel)
#include "tst_resultmodel.moc"
