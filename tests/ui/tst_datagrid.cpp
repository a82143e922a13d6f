// The data grid declared by a column list, driven as a user drives it: what
// it shows and how wide, the hint over cells that do not fit, the keys that
// must change nothing, the row indicator and the lines.
#include "GridResult.h"
#include "ui/CellHint.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <memory>

using ui::DataGrid;
using ui::GridColumn;

namespace
{

QFont cellFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(8);
    return f;
}

QFont titleFont(int points, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

using Result = GridResult;

std::unique_ptr<Result> result(const QList<QStringList>& rows)
{
    return gridResult(rows);
}

const QList<QStringList> sampleRows = {
    {"1", "Варфарин", "Аспирин", "Кровотечение", ""},
    {"2", "Дигоксин", "Амиодарон", "Интоксикация сердечными гликозидами", "*"},
    {"3", "Аспирин", "*", "", "Ацетилсалициловая кислота"},
    {"4", "Верапамил", "Метопролол", "Брадикардия", ""},
};

// A shown grid over the sample rows with the columns mnn1, mnn2, effect.
struct Fixture {
    std::unique_ptr<Result> model = result(sampleRows);
    DataGrid grid;

    explicit Fixture(const QVector<GridColumn>& columns = {
                         {"mnn1", 12, "Препарат 1"}, {"mnn2", 12, "Препарат 2"}, {"effect", 20, "Эффект"}})
    {
        grid.setFont(cellFont());
        grid.setTitleFont(titleFont(10, true));
        grid.setColumns(columns);
        grid.setResult(model.get());
        grid.resize(600, 300);
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }

    QStringList shownRow(int row) const
    {
        QStringList out;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            out << grid.model()->index(row, c).data().toString();
        return out;
    }
    QList<QStringList> sourceRows() const
    {
        QList<QStringList> out;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c)
                row << model->item(r, c)->text();
            out << row;
        }
        return out;
    }
};

// Whether any pixel of the rectangle differs from the colour of its first pixel.
bool hasInk(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return false;
    const QRgb background = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

bool hasBlack(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 40)
                return true;
    return false;
}

} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT
private slots:
    void widthRule_data();
    void widthRule();
    void columnsFollowTheList();
    void rowHeight_data();
    void rowHeight();
    void hintOnlyWhenTextDoesNotFit_data();
    void hintOnlyWhenTextDoesNotFit();
    void textWrapsAtWordsAndIsCut_data();
    void textWrapsAtWordsAndIsCut();
    void keysChangeNothing();
    void tabMovesFromCellToCell();
    void indicatorMarksCurrentRow();
    void lines_data();
    void lines();
    void reloadMakesFirstRowCurrentAndKeepsDraggedWidths();
};

// The width of a column in pixels: as many "0" of the cell font as the column
// is wide in characters, plus 4; or the title in the title font plus 4 when
// that is wider. Each case says which of the two must win.
void TestDataGrid::widthRule_data()
{
    QTest::addColumn<int>("chars");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QFont>("titleFont");
    QTest::addColumn<bool>("titleWins");

    QTest::newRow("browser mnn1") << 19 << "Препарат 1" << titleFont(10, true) << false;
    QTest::newRow("browser effect") << 68 << "Эффект" << titleFont(10, true) << false;
    QTest::newRow("browser Др") << 11 << "Др" << titleFont(10, true) << false;
    QTest::newRow("title wider than 2 chars") << 2 << "Количество препаратов" << titleFont(10, true) << true;
    QTest::newRow("history text") << 108 << "История версий и обновлений" << titleFont(8, false) << false;
    QTest::newRow("history date") << 13 << "Дата" << titleFont(8, false) << false;
    QTest::newRow("no characters") << 0 << "Др" << titleFont(8, false) << true;
    QTest::newRow("empty title") << 5 << "" << titleFont(10, true) << false;
}

void TestDataGrid::widthRule()
{
    QFETCH(int, chars);
    QFETCH(QString, title);
    QFETCH(QFont, titleFont);
    QFETCH(bool, titleWins);

    const int byCells = QFontMetrics(cellFont()).horizontalAdvance(QString(chars, QLatin1Char('0'))) + 4;
    const int byTitle = QFontMetrics(titleFont).horizontalAdvance(title) + 4;
    QCOMPARE(byTitle > byCells, titleWins);
    const int width = DataGrid::columnWidth(chars, title, cellFont(), titleFont);
    QCOMPARE(width, titleWins ? byTitle : byCells);

    // The grid lays its column out by the rule (the column line comes on top).
    DataGrid grid;
    grid.setFont(cellFont());
    grid.setTitleFont(titleFont);
    grid.setColumns({{"mnn1", chars, title}});
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), width + 1);
    grid.setColumnLines(false);
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), width);
}

void TestDataGrid::columnsFollowTheList()
{
    // Listed out of the result's order, with a field name in other letter case
    // and a field that gets a display form; id and mnn2 are not listed.
    Fixture f({{"effect", 20, "Эффект"},
               {"поле4", 11, "Др"},
               {"mnn1", 19, "Препарат 1", [](const QString& t) { return t.toUpper(); }}});
    QAbstractItemModel* shown = f.grid.model();
    QCOMPARE(shown->columnCount(), 3);
    QCOMPARE(shown->rowCount(), sampleRows.size());
    QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Эффект"));
    QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Др"));
    QCOMPARE(shown->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Препарат 1"));
    QCOMPARE(f.shownRow(1), QStringList({"Интоксикация сердечными гликозидами", "*", "ДИГОКСИН"}));
    QCOMPARE(f.shownRow(2), QStringList({"", "Ацетилсалициловая кислота", "АСПИРИН"}));
    // Titles are left-justified.
    QCOMPARE(Qt::Alignment(shown->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);

    // A field the result does not have shows empty cells rather than another field.
    Fixture g({{"nosuchfield", 5, "?"}, {"mnn2", 10, "Препарат 2"}});
    QCOMPARE(g.shownRow(0), QStringList({"", "Аспирин"}));
}

void TestDataGrid::rowHeight_data()
{
    QTest::addColumn<bool>("rowLines");
    QTest::newRow("row lines") << true;
    QTest::newRow("no row lines") << false;
}

void TestDataGrid::rowHeight()
{
    QFETCH(bool, rowLines);
    Fixture f;
    f.grid.setRowLines(rowLines);
    const int expected = QFontMetrics(cellFont()).height() + 2 + (rowLines ? 1 : 0);
    QCOMPARE(DataGrid::rowHeightFor(cellFont(), rowLines), expected);
    for (int row = 0; row < sampleRows.size(); ++row)
        QCOMPARE(f.grid.rowHeight(row), expected);
}

void TestDataGrid::hintOnlyWhenTextDoesNotFit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    // The column is 5 characters wide: five "0" fill it exactly.
    QTest::newRow("fills exactly") << "00000" << true;
    QTest::newRow("one character too many") << "000000" << false;
    QTest::newRow("short") << "0" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("two words, too long") << "Варфарин Аспирин" << false;
    QTest::newRow("line break") << "0\n0" << false;
}

void TestDataGrid::hintOnlyWhenTextDoesNotFit()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);

    auto model = result({{"1", "0", "", "", ""}, {"2", text, "", "", ""}});
    DataGrid grid;
    grid.setFont(cellFont());
    grid.setTitleFont(cellFont());
    grid.setColumns({{"mnn1", 5, "T"}, {"mnn2", 5, "U"}});
    grid.setResult(model.get());
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QModelIndex cell = grid.model()->index(1, 0);
    QCOMPARE(grid.textFits(cell), fits);
    const QPoint inside = grid.visualRect(cell).center();
    QCOMPARE(grid.hintAt(inside), fits ? QString() : text);

    // The hint window itself, as the mouse resting on the cell raises it.
    QHelpEvent help(QEvent::ToolTip, inside, grid.viewport()->mapToGlobal(inside));
    QApplication::sendEvent(grid.viewport(), &help);
    ui::CellHintWindow* hint = ui::shownCellHint(&grid);
    if (fits) {
        QVERIFY(!hint);
    } else {
        QVERIFY(hint);
        // The whole text, also its part past the cell's edge, in the cell font.
        QCOMPARE(hint->text(), text);
        QCOMPARE(hint->font(), cellFont());
        // The hint starts at the cell's left edge and leaves the mouse pointer
        // free (a hint under the pointer would take the mouse from the cell).
        QCOMPARE(hint->x(), grid.viewport()->mapToGlobal(grid.visualRect(cell).topLeft()).x());
        QVERIFY(!hint->geometry().contains(help.globalPos()));
        // Resting on a cell whose text fits, off the way from the cell to
        // the hint (above it), takes the hint away.
        const QPoint other = grid.visualRect(grid.model()->index(0, 0)).center();
        QHelpEvent again(QEvent::ToolTip, other, grid.viewport()->mapToGlobal(other));
        QApplication::sendEvent(grid.viewport(), &again);
        QVERIFY(!hint->isVisible());
    }
}

// Longer text wraps at word boundaries and shows its first line, ended by
// "…" where it is cut: nothing of the next word is drawn. A cut cell looks
// as a cell holding just that first word and "…" does; a text that fits
// shows no "…".
void TestDataGrid::textWrapsAtWordsAndIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two words") << "WWWW WWWWWWWWWWWWWWWWWWWW"
                               << "WWWW…";
    QTest::newRow("a line break") << "WWWW\nW"
                                  << "WWWW…";
    QTest::newRow("fits") << "WWWW"
                          << "WWWW";
}

void TestDataGrid::textWrapsAtWordsAndIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    auto model = result({{"1", text, "", "", ""}, {"2", shown, "", "", ""}});
    DataGrid grid;
    grid.setFont(cellFont());
    grid.setTitleFont(cellFont());
    grid.setColumnLines(false);
    grid.setRowLines(false);
    grid.setColumns({{"mnn1", 12, "T"}});
    grid.setResult(model.get());
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(QModelIndex());
    grid.clearSelection();
    QVERIFY(grid.textFits(grid.model()->index(1, 0)));
    QCOMPARE(grid.textFits(grid.model()->index(0, 0)), text == shown);

    const QImage image = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.model()->index(0, 0));
    const QRect same = grid.visualRect(grid.model()->index(1, 0));
    const int shownEnd = QFontMetrics(cellFont()).horizontalAdvance(shown) + 2;
    QVERIFY(hasInk(image, QRect(cell.left(), cell.top(), shownEnd, cell.height())));
    QVERIFY(!hasInk(
        image, QRect(cell.left() + shownEnd + 2, cell.top(), cell.width() - shownEnd - 2, cell.height())));
    QCOMPARE(image.copy(cell), image.copy(same));
}

// Typing, Delete, Insert, Backspace, Enter and F2 change neither the data nor
// (letters) the current row; double-clicking opens no editor.
void TestDataGrid::keysChangeNothing()
{
    Fixture f;
    const QList<QStringList> before = f.sourceRows();
    f.grid.setCurrentRow(1);
    const QModelIndex current = f.grid.currentIndex();

    QTest::keyClicks(&f.grid, QStringLiteral("Asp 1"));
    for (QChar c : QStringLiteral("Аспирин")) {
        QTest::sendKeyEvent(QTest::Press, &f.grid, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &f.grid, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
    QCOMPARE(f.grid.currentIndex(), current);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Backspace, Qt::Key_F2, Qt::Key_Return}) {
        QTest::keyClick(&f.grid, key);
        QVERIFY(f.grid.findChildren<QLineEdit*>().isEmpty());
    }
    QTest::keyClick(&f.grid, Qt::Key_Delete, Qt::ControlModifier);
    const QRect cell = f.grid.visualRect(f.grid.currentIndex());
    QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(f.grid.findChildren<QLineEdit*>().isEmpty());
    QVERIFY(!(f.grid.model()->flags(f.grid.currentIndex()) & Qt::ItemIsEditable));

    QCOMPARE(f.sourceRows(), before);
    QCOMPARE(f.grid.model()->rowCount(), sampleRows.size());
}

void TestDataGrid::tabMovesFromCellToCell()
{
    Fixture f;
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(0, 0));
    QTest::keyClick(&f.grid, Qt::Key_Tab);
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(0, 1));
    QTest::keyClick(&f.grid, Qt::Key_Tab);
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(0, 2));
    // From the last cell of a row to the first of the next.
    QTest::keyClick(&f.grid, Qt::Key_Tab);
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(1, 0));
    QTest::keyClick(&f.grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(0, 2));
    QVERIFY(f.grid.hasFocus());
}

void TestDataGrid::indicatorMarksCurrentRow()
{
    Fixture f;
    QVERIFY(!f.grid.verticalHeader()->isVisible());
    f.grid.setIndicator(true);
    QVERIFY(f.grid.verticalHeader()->isVisible());
    QVERIFY(f.grid.verticalHeader()->width() > 0);

    QHeaderView* indicator = f.grid.verticalHeader();
    auto arrows = [&] {
        const QImage image = indicator->viewport()->grab().toImage();
        QList<int> rows;
        for (int row = 0; row < sampleRows.size(); ++row) {
            const QRect section(0, indicator->sectionViewportPosition(row), indicator->width(),
                                indicator->sectionSize(row));
            if (hasBlack(image, section.adjusted(2, 2, -2, -2)))
                rows << row;
        }
        return rows;
    };
    QCOMPARE(arrows(), QList<int>({0}));
    QSignalSpy moved(&f.grid, &DataGrid::currentRowChanged);
    f.grid.setCurrentRow(2);
    QCOMPARE(f.grid.currentRow(), 2);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 2);
    QCOMPARE(arrows(), QList<int>({2}));
    QTest::keyClick(&f.grid, Qt::Key_Down);
    QCOMPARE(arrows(), QList<int>({3}));
    // The column stays when the row is set from outside.
    QTest::keyClick(&f.grid, Qt::Key_Right);
    f.grid.setCurrentRow(0);
    QCOMPARE(f.grid.currentIndex(), f.grid.model()->index(0, 1));
}

void TestDataGrid::lines_data()
{
    QTest::addColumn<bool>("columnLines");
    QTest::addColumn<bool>("rowLines");
    QTest::newRow("both") << true << true;
    QTest::newRow("columns only") << true << false;
    QTest::newRow("rows only") << false << true;
    QTest::newRow("none") << false << false;
}

void TestDataGrid::lines()
{
    QFETCH(bool, columnLines);
    QFETCH(bool, rowLines);
    Fixture f;
    f.grid.setColumnLines(columnLines);
    f.grid.setRowLines(rowLines);
    f.grid.clearSelection();
    f.grid.setCurrentIndex(QModelIndex());
    // An empty cell, away from text: its right and bottom edge.
    const QRect cell = f.grid.visualRect(f.grid.model()->index(2, 2));
    const QImage image = f.grid.viewport()->grab().toImage();
    const QRgb base = f.grid.palette().color(QPalette::Base).rgb();
    QCOMPARE(image.pixel(cell.right(), cell.center().y()) != base, columnLines);
    QCOMPARE(image.pixel(cell.center().x(), cell.bottom()) != base, rowLines);
    QCOMPARE(image.pixel(cell.center()), base);
}

void TestDataGrid::reloadMakesFirstRowCurrentAndKeepsDraggedWidths()
{
    Fixture f;
    f.grid.setCurrentRow(3);
    f.grid.horizontalHeader()->resizeSection(1, 150);

    // The result is read again (a reset, as a reopened query gives).
    QSignalSpy moved(&f.grid, &DataGrid::currentRowChanged);
    f.model->removeRows(0, f.model->rowCount());
    QCOMPARE(f.grid.model()->rowCount(), 0);
    QCOMPARE(f.grid.currentRow(), -1);
    auto fresh = result(sampleRows);
    f.grid.setResult(fresh.get());
    QCOMPARE(f.grid.currentRow(), 0);
    f.grid.setCurrentRow(2);
    fresh->reload();
    QCOMPARE(f.grid.currentRow(), 0);
    QCOMPARE(f.grid.horizontalHeader()->sectionSize(1), 150);
    QVERIFY(!moved.isEmpty());
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
