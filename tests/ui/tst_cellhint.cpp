// The hint of a cut text on item views: lines of a list and cells of a table.
#include "ui/CellHint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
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

void TestCellHint::listLines()
{
    QListWidget list;
    list.resize(320, 120);
    list.addItems({longText, QStringLiteral("Коротко"), QString()});
    ui::installCellHint(&list);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const auto rowAt = [&list](int row) {
        return list.visualItemRect(list.item(row)).topLeft() + QPoint(8, 3);
    };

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
