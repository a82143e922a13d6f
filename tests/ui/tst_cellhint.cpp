// The hint of a cut text on item views: lines of a list and cells of a table.
#include "ui/CellHint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace
{

const QString longText =
    QStringLiteral("- Лития карбонат + Ибупрофен => Повышение концентрации лития в крови, "
                   "литиевая интоксикация: тремор, атаксия, спутанность сознания. "
                   "Контроль концентрации лития <1,2 ммоль/л>.");

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

const QString dots = QStringLiteral("…");

QFont cellFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(8);
    return f;
}

int advance(const QString& text)
{
    return QFontMetrics(cellFont()).horizontalAdvance(text);
}

// Whether two images are equal, for the pixels of two rectangles of the same size.
bool samePixels(const QImage& image, const QRect& a, const QRect& b)
{
    return a.size() == b.size() && image.copy(a) == image.copy(b);
}

// Rests the mouse on a point of the view's viewport; the hint's lines, or
// nothing when no hint came up.
QStringList restOn(QAbstractItemView* view, const QPoint& at)
{
    // A hint being hidden stays up for a moment.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return {QStringLiteral("the last hint stays up")};
    QHelpEvent rest(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &rest);
    if (!QToolTip::isVisible())
        return {};
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestCellHint : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QToolTip::hideText(); }

    void wrapping_data();
    void wrapping();
    void firstLineOfACell_data();
    void firstLineOfACell();
    void seenPartOfALine_data();
    void seenPartOfALine();
    void listLines();
    void tableCells();
};

void TestCellHint::wrapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("broken");
    QTest::newRow("short") << "Варфарин" << 300 << false;
    QTest::newRow("long") << longText << 300 << true;
    QTest::newRow("narrow") << longText << 120 << true;
    QTest::newRow("one long word") << QStringLiteral("Ацетилсалициловаякислота").repeated(5) << 200 << true;
}

// Lines no wider than asked, broken where a line may break (between words,
// after "/", inside a word only when it is too wide alone); put together
// again they are the text.
void TestCellHint::wrapping()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, broken);
    const QFont font = QToolTip::font();
    const QStringList lines = ui::wrapText(text, font, width);
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines)
        QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= width,
                 qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(withoutBlanks(lines.join(QString())), withoutBlanks(text));
    QCOMPARE(lines.size() > 1, broken);
}

void TestCellHint::firstLineOfACell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");

    const QString effect = QStringLiteral("Кровотечение при приёме");
    QTest::newRow("fits") << "Варфарин" << advance("Варфарин") + 20 << "Варфарин";
    QTest::newRow("fills exactly") << "Варфарин" << advance("Варфарин") << "Варфарин";
    QTest::newRow("empty") << "" << 10 << "";
    // The "…" follows the last whole word that leaves room for it.
    QTest::newRow("words") << effect << advance("Кровотечение при") << "Кровотечение…";
    QTest::newRow("words, room for the dots")
        << effect << advance("Кровотечение при") + advance(dots) << "Кровотечение при…";
    // A word too wide alone is broken where the room ends.
    QTest::newRow("one long word") << "Ацетилсалициловая" << advance("Ацетил") + advance(dots) + 1
                                   << "Ацетил…";
    QTest::newRow("line break") << "Контроль МНО\nеженедельно" << 500 << "Контроль МНО…";
    QTest::newRow("no room but for the dots") << "Варфарин" << advance(dots) << "…";
}

// A cell one line high shows its text whole or its first line ended by "…",
// never wider than the cell.
void TestCellHint::firstLineOfACell()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, shown);
    const ui::ShownText line = ui::firstLineOf(text, cellFont(), width);
    QCOMPARE(line.text, shown);
    QCOMPARE(line.cut, shown != text);
    QVERIFY(advance(line.text) <= width);
}

void TestCellHint::seenPartOfALine_data()
{
    QTest::addColumn<int>("scrolled");
    QTest::addColumn<int>("visible");
    QTest::addColumn<bool>("leftCut");
    QTest::addColumn<bool>("rightCut");

    const int whole = advance(longText);
    QTest::newRow("whole") << 0 << whole << false << false;
    QTest::newRow("right edge") << 0 << whole / 3 << false << true;
    QTest::newRow("scrolled to the end") << whole / 2 << whole - whole / 2 << true << false;
    QTest::newRow("scrolled, both edges") << whole / 3 << whole / 3 << true << true;
    QTest::newRow("one pixel scrolled") << 1 << whole << true << false;
}

// A line seen through a window between left and right: "…" at each edge where
// it is cut, and every character shown where it stands in the whole line.
void TestCellHint::seenPartOfALine()
{
    QFETCH(int, scrolled);
    QFETCH(int, visible);
    QFETCH(bool, leftCut);
    QFETCH(bool, rightCut);
    const int left = 4;
    const int start = left - scrolled;
    const int right = left + visible;
    const ui::ShownText seen = ui::seenPart(longText, cellFont(), start, left, right);

    QCOMPARE(seen.cut, leftCut || rightCut);
    QCOMPARE(seen.text.startsWith(dots), leftCut);
    QCOMPARE(seen.text.endsWith(dots), rightCut);
    QVERIFY(seen.x >= left);
    QVERIFY2(seen.x + advance(seen.text) <= right, qPrintable(seen.text));
    QString inner = seen.text;
    if (leftCut)
        inner.remove(0, 1);
    if (rightCut)
        inner.chop(1);
    const int from = longText.indexOf(inner);
    QVERIFY2(from >= 0 && (leftCut || from == 0), qPrintable(seen.text));
    QVERIFY((rightCut || from + inner.size() == longText.size()));
    // In its own place: the first character shown stands where it stands in the whole line.
    QCOMPARE(seen.x + (leftCut ? advance(dots) : 0), start + advance(longText.left(from)));
    // No character that would fit is left out.
    if (rightCut)
        QVERIFY(seen.x + advance(seen.text) + advance(longText.mid(from + inner.size(), 1)) > right);

    // Too little room: the dots alone.
    QCOMPARE(ui::seenPart(longText, cellFont(), start, left, left + advance(dots) - 1).text, dots);
    QCOMPARE(ui::seenPart(QString(), cellFont(), start, left, left).cut, false);
}

void TestCellHint::listLines()
{
    QListWidget list;
    list.setFont(cellFont());
    list.resize(320, 120);
    list.addItems({longText, QStringLiteral("Коротко"), QString()});
    ui::installCellHint(&list);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const auto rowAt = [&list](int row) {
        return list.visualItemRect(list.item(row)).topLeft() + QPoint(8, 3);
    };

    // The long line ends in "…" at the right edge; drawn, it looks as a line
    // of just that text does.
    const QModelIndex first = list.model()->index(0, 0);
    const ui::ShownText shown = ui::shownText(&list, first);
    QVERIFY(shown.cut);
    QVERIFY2(shown.text.endsWith(dots) && longText.startsWith(shown.text.chopped(1)), qPrintable(shown.text));
    QVERIFY(shown.x + advance(shown.text) <= list.viewport()->width());
    QCOMPARE(ui::shownText(&list, list.model()->index(1, 0)).cut, false);
    list.addItem(shown.text);
    list.setCurrentRow(-1);
    list.clearSelection();
    QTRY_VERIFY(!list.visualItemRect(list.item(3)).isEmpty());
    const QImage image = list.viewport()->grab().toImage();
    const QRect cutRow = list.visualItemRect(list.item(0)).intersected(list.viewport()->rect());
    const QRect sameText = list.visualItemRect(list.item(3)).intersected(list.viewport()->rect());
    QVERIFY(samePixels(image, cutRow, sameText));
    delete list.takeItem(3);

    const QStringList hint = restOn(&list, rowAt(0));
    QVERIFY(hint.size() > 2);
    QCOMPARE(withoutBlanks(hint.join(QString())), withoutBlanks(longText)); // "<" and ">" stay text
    QCOMPARE(restOn(&list, rowAt(1)), QStringList());
    QCOMPARE(restOn(&list, rowAt(2)), QStringList());
    QCOMPARE(restOn(&list, QPoint(8, list.viewport()->height() - 4)), QStringList()); // below the lines

    // Scrolled sideways, the short line is cut at the left edge.
    list.horizontalScrollBar()->setValue(30);
    QTest::qWait(20);
    QCOMPARE(restOn(&list, rowAt(1) + QPoint(30, 0)), QStringList{QStringLiteral("Коротко")});
    const ui::ShownText scrolled = ui::shownText(&list, list.model()->index(1, 0));
    QVERIFY2(scrolled.cut && scrolled.text.startsWith(dots) &&
                 QStringLiteral("Коротко").endsWith(scrolled.text.mid(1)),
             qPrintable(scrolled.text));
}

void TestCellHint::tableCells()
{
    QTableWidget table(2, 2);
    table.resize(400, 200);
    table.horizontalHeader()->resizeSection(0, 80);
    table.horizontalHeader()->resizeSection(1, 200);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Кларитромицин")));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Миопатия")));
    table.setItem(1, 1, new QTableWidgetItem(longText));
    ui::installCellHint(&table);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const auto cell = [&table](int row, int column) {
        return table.visualRect(table.model()->index(row, column)).center();
    };
    QCOMPARE(restOn(&table, cell(0, 0)), QStringList{QStringLiteral("Кларитромицин")});
    QCOMPARE(restOn(&table, cell(0, 1)), QStringList());
    QCOMPARE(withoutBlanks(restOn(&table, cell(1, 1)).join(QString())), withoutBlanks(longText));
    QCOMPARE(restOn(&table, cell(1, 0)), QStringList()); // an empty cell
}

QTEST_MAIN(TestCellHint)
#include "tst_cellhint.moc"
