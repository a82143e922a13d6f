// What a data grid shows of a result: the listed fields, in the listed order,
// under the listed titles, following the result as it changes.
#include "GridResult.h"
#include "ui/ColumnListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using ui::ColumnListModel;
using ui::GridColumn;

namespace
{

// Each row has five values; the tests below read the second as mnn1, the third as mnn2, the fourth
// as effect and the fifth under ПОЛЕ4, whatever its letter case.
const QList<QStringList> sampleRows = {
    {"1", "Варфарин", "Аспирин", "Кровотечение", ""},
    {"2", "Дигоксин", "Амиодарон", "Интоксикация", "*"},
};

// Reads the display text of one row across every column the model reports; a cell with no value
// gives an empty string, because an invalid QVariant converts to one.
QStringList row(const QAbstractItemModel& model, int r)
{
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.index(r, c).data().toString();
    return out;
}

// Collects the horizontal header text of each column in the model's order, so a test can compare
// the titles with the column list.
QStringList titles(const QAbstractItemModel& model)
{
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.headerData(c, Qt::Horizontal).toString();
    return out;
}

// The model under test over a result, checked for consistency by Qt's model tester.
struct Fixture {
    // Members are destroyed in reverse order: the tester goes first, then the model, then the
    // source, so the result outlives the model that watches it.
    std::unique_ptr<GridResult> source = gridResult(sampleRows);
    ColumnListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // With the default list, row() gives pairs such as {"Варфарин", "Кровотечение"} for row 0.
    explicit Fixture(const QVector<GridColumn>& columns = {{"mnn1", 19, "Препарат 1"},
                                                           {"effect", 68, "Эффект"}})
    {
        model.setColumns(columns);
        model.setSource(source.get());
    }
};

} // namespace

class TestColumnListModel : public QObject
{
    Q_OBJECT
private slots:
    void columnsFollowTheList();
    void readOnlyText();
    void noResult();
    void rowsPassThrough();
    void changedValuesCoverTheRow();
    void reshapedResultIsMappedAgain_data();
    void reshapedResultIsMappedAgain();
    void resultGoneOrReplaced();
};

void TestColumnListModel::columnsFollowTheList()
{
    // Listed out of the result's order, a field name in other letter case, a
    // field with a display form, and a field the result does not have.
    Fixture f({{"effect", 20, "Эффект"},
               {"ПОЛЕ4", 11, "Др"},
               {"nosuchfield", 5, "?"},
               {"mnn1", 19, "Препарат 1", [](const QString& t) { return t.toUpper(); }}});
    // The column that matches no field still counts, so four listed columns give four model
    // columns.
    QCOMPARE(f.model.columnCount(), 4);
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(titles(f.model), QStringList({"Эффект", "Др", "?", "Препарат 1"}));
    // ПОЛЕ4 finds the fifth value although its case differs: empty in row 0 and "*" in row 1.
    // nosuchfield stays empty, and mnn1 passes through its display form.
    QCOMPARE(row(f.model, 0), QStringList({"Кровотечение", "", "", "ВАРФАРИН"}));
    QCOMPARE(row(f.model, 1), QStringList({"Интоксикация", "*", "", "ДИГОКСИН"}));
    QCOMPARE(f.model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    // Column 4 is one past the last listed column, and the model gives no vertical titles at all.
    QVERIFY(!f.model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!f.model.headerData(0, Qt::Vertical).isValid());

    // A new list is shown at once.
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.model.setColumns({{"mnn2", 25, "Препарат 2"}});
    // Replacing the whole list gives a single reset, not one signal per column.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(row(f.model, 1), QStringList({"Амиодарон"}));
}

void TestColumnListModel::readOnlyText()
{
    Fixture f;
    const QModelIndex cell = f.model.index(0, 0);
    // ItemIsEditable is missing from the flags, so setData refuses and the cell keeps its text.
    QCOMPARE(f.model.flags(cell), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QVERIFY(!f.model.setData(cell, QStringLiteral("x")));
    QCOMPARE(cell.data().toString(), QStringLiteral("Варфарин"));
    // Only the display role carries a value; the edit and font roles stay invalid.
    QVERIFY(!cell.data(Qt::EditRole).isValid());
    QVERIFY(!cell.data(Qt::FontRole).isValid());
}

void TestColumnListModel::noResult()
{
    ColumnListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({{"mnn1", 19, "Препарат 1"}});
    // Without a result there are no rows, but the columns and titles still come from the list.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(titles(model), QStringList({"Препарат 1"}));
}

void TestColumnListModel::rowsPassThrough()
{
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

    // The five items fill one source row at position 1; the model passes it on as
    // rowsInserted(parent, 1, 1), so the signal's second and third arguments are both 1.
    f.source->insertRow(1, {new QStandardItem("3"), new QStandardItem("Верапамил"), new QStandardItem("-"),
                            new QStandardItem("Брадикардия"), new QStandardItem("")});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QCOMPARE(row(f.model, 1), QStringList({"Верапамил", "Брадикардия"}));
    QCOMPARE(row(f.model, 2), QStringList({"Дигоксин", "Интоксикация"}));

    // After the insert, Дигоксин is at row 2; removing rows 0 and 1 moves it to row 0, arrives as
    // one rowsRemoved and gives no reset.
    f.source->removeRows(0, 2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(f.model.rowCount(), 1);
    QCOMPARE(row(f.model, 0), QStringList({"Дигоксин", "Интоксикация"}));
    QCOMPARE(reset.count(), 0);
}

void TestColumnListModel::changedValuesCoverTheRow()
{
    Fixture f;
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // One changed value: every listed column of its row is told.
    f.source->item(1, 3)->setText(QStringLiteral("Брадикардия"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), f.model.index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), f.model.index(1, 1));
    QCOMPARE(row(f.model, 1), QStringList({"Дигоксин", "Брадикардия"}));
}

void TestColumnListModel::reshapedResultIsMappedAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("firstRow");
    // After an inserted column, the fields are found again by name, so the values stay. Removing
    // column 3 drops effect, and renaming header 1 loses mnn1. A descending sort on the second
    // field puts Дигоксин first.
    QTest::newRow("reset") << "reset" << QStringList({"Варфарин", "Кровотечение"});
    QTest::newRow("field inserted before") << "insert column" << QStringList({"Варфарин", "Кровотечение"});
    QTest::newRow("field removed") << "remove column" << QStringList({"Варфарин", ""});
    QTest::newRow("fields renamed") << "rename" << QStringList({"", "Кровотечение"});
    QTest::newRow("sorted") << "sort" << QStringList({"Дигоксин", "Интоксикация"});
}

void TestColumnListModel::reshapedResultIsMappedAgain()
{
    QFETCH(QString, how);
    QFETCH(QStringList, firstRow);
    Fixture f;
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    if (how == "reset") {
        // Read again, as a reopened query is.
        f.source->reload();
    } else if (how == "insert column") {
        f.source->insertColumn(0);
        f.source->setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("new")));
    } else if (how == "remove column") {
        f.source->removeColumn(3);
    } else if (how == "rename") {
        f.source->setHorizontalHeaderItem(1, new QStandardItem(QStringLiteral("mnn1_old")));
    } else {
        f.source->sort(1, Qt::DescendingOrder);
    }
    // The test requires at least one reset, whatever other signals come with it.
    QVERIFY(reset.count() >= 1);
    QCOMPARE(row(f.model, 0), firstRow);
}

void TestColumnListModel::resultGoneOrReplaced()
{
    Fixture f;
    auto other = gridResult({{"9", "Аспирин", "*", "", "Ацетилсалициловая кислота"}});
    // The other result's effect is empty, so its row reads {"Аспирин", ""}.
    f.model.setSource(other.get());
    QCOMPARE(f.model.source(), other.get());
    QCOMPARE(row(f.model, 0), QStringList({"Аспирин", ""}));
    // The result shown before no longer reaches the model.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    f.source->appendRow(new QStandardItem(QStringLiteral("10")));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(f.model.rowCount(), 1);

    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    // Destroying the shown result resets the model and clears its source. The column count stays
    // at 2 because it comes from the list, not from the result.
    other.reset();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(f.model.source(), nullptr);
    QCOMPARE(f.model.rowCount(), 0);
    QCOMPARE(f.model.columnCount(), 2);
}

QTEST_MAIN(TestColumnListModel)
#include "tst_columnlistmodel.moc"
