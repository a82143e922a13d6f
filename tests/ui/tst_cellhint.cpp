// The hint of a cut text on item views: lines of a list and cells of a table.
#include "ui/CellHint.h"
#include "ui/CellTextDelegate.h"
#include "ui/TextCut.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

namespace
{

const QString longText =
    QStringLiteral("- Лития карбонат + Ибупрофен => Повышение концентрации лития в крови, "
                   "литиевая интоксикация: тремор, атаксия, спутанность сознания. "
                   "Контроль концентрации лития <1,2 ммоль/л>.");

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

// Keeps the toolkit's own resting-mouse events from a view, so that a hint
// comes up only where a test rests the mouse.
class OnlyTestRests : public QObject
{
    Q_OBJECT
public:
    explicit OnlyTestRests(QAbstractItemView* view) : QObject(view)
    {
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::ToolTip && !resting;
    }
    bool resting = false;
};

// How long a hint stays up without the mouse on it in these tests, unless a
// test says otherwise: longer than any test runs, so that no hint closes by
// its time while a slow machine runs a test's steps.
constexpr int lasting = 10 * 60 * 1000;
// A time a test lets run out, where it waits for that.
constexpr int brief = 300;

void rest(QAbstractItemView* view, const QPoint& at)
{
    if (ui::CellHintWindow* shown = ui::shownCellHint(view))
        shown->hide();
    auto* rests = view->findChild<OnlyTestRests*>();
    if (rests)
        rests->resting = true;
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    if (rests)
        rests->resting = false;
}

// Rests the mouse on a point of the view's viewport; the hint's window, or
// nullptr when no hint came up. The hint stays up for the time given (a
// hint window's time applies from its next showing: a new one is shown
// once more), or for its own time with keepTime.
constexpr int keepTime = -1;
ui::CellHintWindow* hintAt(QAbstractItemView* view, const QPoint& at, int timeout = lasting)
{
    rest(view, at);
    ui::CellHintWindow* hint = ui::shownCellHint(view);
    if (hint && timeout != keepTime && hint->timeout() != timeout) {
        hint->setTimeout(timeout);
        rest(view, at);
        hint = ui::shownCellHint(view);
    }
    // On the screen, where the mouse can reach it.
    if (hint && !QTest::qWaitForWindowExposed(hint))
        return nullptr;
    return hint;
}

// The whole text of the hint that comes up there, empty when none does.
QString restOn(QAbstractItemView* view, const QPoint& at)
{
    const ui::CellHintWindow* hint = hintAt(view, at);
    return hint ? hint->text() : QString();
}

// The lines the hint's text is broken into.
int lineCount(const ui::CellHintWindow* hint)
{
    int lines = 0;
    for (QTextBlock block = hint->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

// A news text of about 5,900 characters.
QString longNews()
{
    return QStringLiteral("Обновление базы взаимодействий: ") +
           QStringLiteral("добавлены сведения о сочетаниях препаратов (МНН) и их последствиях; ")
               .repeated(85);
}

} // namespace

class TestCellHint : public QObject
{
    Q_OBJECT
private slots:

    void firstLineOfACell_data();
    void firstLineOfACell();
    void seenPartOfALine_data();
    void seenPartOfALine();
    void listLines();
    void tableCells();
    void longTextFitsTheScreen_data();
    void longTextFitsTheScreen();
    void staysWhileTheMouseIsOnIt();
    void closes_data();
    void closes();
};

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

    // The hint: the whole line ("<" and ">" stay text), wrapped, in the list's font.
    const ui::CellHintWindow* hint = hintAt(&list, rowAt(0));
    QVERIFY(hint);
    QCOMPARE(hint->text(), longText);
    QVERIFY(lineCount(hint) > 1);
    QCOMPARE(hint->font(), cellFont());
    QVERIFY(hint->width() >= list.viewport()->width());
    QCOMPARE(restOn(&list, rowAt(1)), QString());
    QVERIFY(!ui::shownCellHint(&list));
    QCOMPARE(restOn(&list, rowAt(2)), QString());
    QCOMPARE(restOn(&list, QPoint(8, list.viewport()->height() - 4)), QString()); // below the lines

    // Scrolled sideways, the short line is cut at the left edge.
    list.horizontalScrollBar()->setValue(30);
    QTRY_VERIFY(ui::shownText(&list, list.model()->index(1, 0)).cut);
    QCOMPARE(restOn(&list, rowAt(1) + QPoint(30, 0)), QStringLiteral("Коротко"));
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
    QCOMPARE(restOn(&table, cell(0, 0)), QStringLiteral("Кларитромицин"));
    QCOMPARE(restOn(&table, cell(0, 1)), QString());
    QCOMPARE(restOn(&table, cell(1, 1)), longText);
    QCOMPARE(restOn(&table, cell(1, 0)), QString()); // an empty cell
}

void TestCellHint::longTextFitsTheScreen_data()
{
    QTest::addColumn<double>("where");
    QTest::newRow("line at the top of the screen") << 0.0;
    QTest::newRow("in the middle") << 0.45;
    QTest::newRow("at the bottom") << 0.85;
}

// However long the text, the hint fits the screen and leaves the pointer
// free: below the pointer, or above the cell where there is more room; what
// does not fit scrolls.
void TestCellHint::longTextFitsTheScreen()
{
    QFETCH(double, where);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString news = longNews();
    QVERIFY(news.size() > 5800);
    QListWidget list;
    list.setFont(cellFont());
    list.addItems({news, QStringLiteral("Коротко")});
    ui::installCellHint(&list);
    new OnlyTestRests(&list);
    list.setGeometry(screen.left() + 20, screen.top() + int(where * screen.height()), 400, 80);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const QRect row = list.visualItemRect(list.item(0)).intersected(list.viewport()->rect());
    const QPoint at = row.topLeft() + QPoint(30, row.height() / 2);
    const QPoint pointer = list.viewport()->mapToGlobal(at);
    const QRect cell(list.viewport()->mapToGlobal(row.topLeft()), row.size());
    const ui::CellHintWindow* hint = hintAt(&list, at);
    QVERIFY(hint);
    QCOMPARE(hint->text(), news);
    const QRect box = hint->geometry();
    QVERIFY2(screen.contains(box),
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    QVERIFY(!box.contains(pointer));
    QVERIFY(!box.intersects(cell));
    QCOMPARE(box.left(), cell.left());
    QVERIFY(box.width() >= cell.width());
    if (box.top() > pointer.y())
        QVERIFY(box.top() >= pointer.y() + 16);
    // It takes the larger room, and scrolls.
    const int below = screen.bottom() - qMax(pointer.y() + 16, cell.bottom() + 1);
    const int above = cell.top() - screen.top();
    QCOMPARE(box.top() > pointer.y(), below >= above);
    QVERIFY(hint->verticalScrollBar()->isVisible());
    QVERIFY(hint->verticalScrollBar()->maximum() > 0);
    QCOMPARE(hint->verticalScrollBar()->value(), 0);
    // The way from the cell to the hint keeps it up.
    QVERIFY(hint->keepsOpenAt(pointer));
    QVERIFY(hint->keepsOpenAt(box.center()));
    for (int y = qMin(cell.bottom(), box.bottom()); y <= qMax(cell.top(), box.top()); ++y)
        QVERIFY2(hint->keepsOpenAt(QPoint(pointer.x(), y)), qPrintable(QString::number(y)));
}

// Moved from the cell into the hint, the mouse keeps it up past its time and
// can scroll it; back on the cell, the hint closes after its time. A short
// time is only set where the outcome does not depend on when it runs out:
// with the mouse resting on the hint, or for the hint to close.
void TestCellHint::staysWhileTheMouseIsOnIt()
{
    QListWidget list;
    list.setFont(cellFont());
    list.addItems({longNews(), QStringLiteral("Коротко")});
    ui::installCellHint(&list);
    new OnlyTestRests(&list);
    // Narrower than a hint, which therefore reaches past the list's window.
    list.setGeometry(40, 40, 200, 80);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect row = list.visualItemRect(list.item(0)).intersected(list.viewport()->rect());
    const QPoint at = row.topLeft() + QPoint(30, row.height() / 2);
    QTest::mouseMove(list.viewport(), at);
    ui::CellHintWindow* hint = hintAt(&list, at, keepTime);
    QVERIFY(hint);
    QCOMPARE(hint->timeout(), 5000);

    hint = hintAt(&list, at);
    QVERIFY(hint);
    const QPoint onHint(hint->geometry().right() - 20, hint->geometry().center().y());
    QVERIFY(!list.frameGeometry().contains(onHint));
    QCursor::setPos(onHint);
    QTRY_VERIFY(hint->underMouse());
    // Shown anew with a short time under the resting mouse: its time runs
    // out three times over, and it stays.
    hint = hintAt(&list, at, brief);
    QVERIFY(hint);
    QVERIFY(hint->geometry().contains(QCursor::pos()));
    QTest::qWait(3 * brief);
    QVERIFY(hint->isVisible());
    // The wheel turned on the hint, as the window system delivers it: to its window first.
    QWheelEvent wheel(QPointF(hint->mapFromGlobal(onHint)), QPointF(onHint), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(hint->windowHandle(), &wheel);
    QVERIFY(hint->verticalScrollBar()->value() > 0);
    QVERIFY(hint->isVisible());

    // Back on the cell it stays while its time runs ...
    hint = hintAt(&list, at);
    QVERIFY(hint);
    QTest::mouseMove(list.viewport(), at);
    QVERIFY(hint->isVisible());
    // ... and closes once it has run out, counted from leaving the hint.
    hint->setTimeout(brief);
    QTest::mouseMove(hint, hint->mapFromGlobal(onHint));
    QVERIFY(hint->isVisible());
    QTest::mouseMove(list.viewport(), at);
    QTRY_VERIFY(!hint->isVisible());
}

void TestCellHint::closes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse to a line that fits") << "move";
    QTest::newRow("mouse out of the list") << "leave";
    QTest::newRow("mouse out of the hint") << "leave hint";
    QTest::newRow("key") << "key";
    QTest::newRow("click") << "click";
    QTest::newRow("list scrolled") << "scroll";
    QTest::newRow("list hidden") << "hide";
}

void TestCellHint::closes()
{
    QFETCH(QString, how);
    QWidget window;
    auto* list = new QListWidget(&window);
    list->setFont(cellFont());
    list->addItems({longNews(), QStringLiteral("Коротко")});
    for (int i = 0; i < 40; ++i)
        list->addItem(QString::number(i));
    ui::installCellHint(list);
    new OnlyTestRests(list);
    list->setGeometry(0, 40, 200, 100);
    window.setGeometry(40, 40, 260, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect row = list->visualItemRect(list->item(0));
    const QPoint at = row.topLeft() + QPoint(30, row.height() / 2);
    QTest::mouseMove(list->viewport(), at);
    ui::CellHintWindow* hint = hintAt(list, at);
    QVERIFY(hint);

    if (how == "move")
        QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(1)).center());
    else if (how == "leave")
        QTest::mouseMove(&window, QPoint(230, 10));
    else if (how == "leave hint") {
        // Into the hint past the list's edge, then out of it above.
        const QPoint onHint(hint->geometry().right() - 5, hint->geometry().top() + 5);
        QTest::mouseMove(hint, hint->mapFromGlobal(onHint));
        QVERIFY(hint->isVisible());
        QTest::mouseMove(&window, window.mapFromGlobal(QPoint(onHint.x() - 30, window.geometry().top() + 5)));
    } else if (how == "key")
        QTest::keyClick(list, Qt::Key_Down);
    else if (how == "click")
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    else if (how == "scroll")
        list->verticalScrollBar()->setValue(3);
    else
        list->hide();
    QVERIFY(!hint->isVisible());
}

QTEST_MAIN(TestCellHint)
#include "tst_cellhint.moc"
