// The hint of a cut text on a real X server (Xvfb): the mouse moved through
// XTEST along paths from a cell into its hint at every speed, with pauses on
// the way, as the toolkit's own resting-mouse timing raises the hint; and the
// keys that show the whole text of the current line or cell and close it.
#include "GridResult.h"
#include "support/RealInput.h"
#include "ui/CellHint.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <X11/keysym.h>

namespace
{

const QString longLine =
    QStringLiteral("- Лития карбонат + Ибупрофен => Повышение концентрации лития в крови, "
                   "литиевая интоксикация: тремор, атаксия, спутанность сознания. "
                   "Контроль концентрации лития <1,2 ммоль/л>.");

// A news text of about 5,900 characters: its hint is taller than the screen
// and scrolls.
QString longNews()
{
    return QStringLiteral("Обновление базы взаимодействий: ") +
           QStringLiteral("добавлены сведения о сочетаниях препаратов (МНН) и их последствиях; ")
               .repeated(85);
}

// Counts the hides of the hints of a view.
class HideCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && qobject_cast<ui::CellHintWindow*>(watched))
            ++hides;
        return false;
    }
    int hides = 0;
};

} // namespace

class TestCellHintX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void intoTheHint_data();
    void intoTheHint();
    void offTheWayCloses();
    void keys_data();
    void keys();

private:
    // Rests the mouse on a point of a view's viewport until the toolkit
    // raises the hint there; the hint, or nullptr.
    ui::CellHintWindow* restOn(QAbstractItemView* view, const QPoint& at);
    QAbstractItemView* view(const QString& which) const;

    RealInput m_input;
    QDialog* m_window = nullptr;
    QListWidget* m_list = nullptr;
    ui::DataGrid* m_grid = nullptr;
    std::unique_ptr<GridResult> m_rows;
};

void TestCellHintX11::initTestCase()
{
    if (!m_input.unavailable().isEmpty())
        QSKIP(qPrintable(m_input.unavailable()));
}

// A window at the top of the screen: a list of lines (the result list),
// every one cut but the second, and a grid whose first column is narrower
// than its hint.
void TestCellHintX11::init()
{
    m_window = new QDialog;
    auto* layout = new QVBoxLayout(m_window);
    m_list = new QListWidget(m_window);
    m_list->addItems({longLine, QStringLiteral("Коротко"), longLine, longNews()});
    for (int i = 0; i < 10; ++i)
        m_list->addItem(longLine);
    ui::installCellHint(m_list);
    m_rows = gridResult({{"1", longLine, "Варфарин", "", ""},
                         {"2", "Аспирин", "Варфарин", "", ""},
                         {"3", longLine, "Варфарин", "", ""},
                         {"4", longNews(), "Дигоксин", "", ""}});
    m_grid = new ui::DataGrid(m_window);
    m_grid->setColumns({{"mnn1", 12, "Препарат 1"}, {"mnn2", 30, "Препарат 2"}});
    m_grid->setResult(m_rows.get());
    layout->addWidget(m_list);
    layout->addWidget(m_grid);
    m_window->setGeometry(40, 30, 420, 300);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestCellHintX11::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_rows.reset();
    m_input.moveTo(QPoint(1000, 900));
}

QAbstractItemView* TestCellHintX11::view(const QString& which) const
{
    return which == QLatin1String("list") ? static_cast<QAbstractItemView*>(m_list) : m_grid;
}

ui::CellHintWindow* TestCellHintX11::restOn(QAbstractItemView* view, const QPoint& at)
{
    m_input.moveTo(view->viewport()->mapToGlobal(at) + QPoint(-3, 0));
    QTest::qWait(50);
    m_input.moveTo(view->viewport()->mapToGlobal(at));
    QDeadlineTimer deadline(5000);
    while (!ui::shownCellHint(view) && !deadline.hasExpired())
        QTest::qWait(10);
    ui::CellHintWindow* hint = ui::shownCellHint(view);
    // A time that no test step outlasts: what closes it here is the mouse.
    if (hint)
        hint->setTimeout(10 * 60 * 1000);
    return hint;
}

void TestCellHintX11::intoTheHint_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("msPerStep");
    QTest::addColumn<int>("pause");
    QTest::addColumn<QString>("target");

    // Rows: 0 cut, 1 fits, 2 cut (the line below it, 3, is cut too).
    QTest::newRow("list: at once") << "list" << 0 << 1 << 0 << 0 << "left";
    QTest::newRow("list: fast") << "list" << 0 << 3 << 5 << 0 << "left";
    QTest::newRow("list: slow") << "list" << 0 << 40 << 40 << 0 << "middle";
    QTest::newRow("list: pause over a line that fits") << "list" << 0 << 10 << 20 << 600 << "middle";
    QTest::newRow("list: pause over a cut line") << "list" << 2 << 10 << 20 << 600 << "middle";
    QTest::newRow("list: slow, with a pause, to the scroll bar")
        << "list" << 3 << 30 << 40 << 600 << "scroll bar";
    // The hint is wider than the cell: the way runs across the next column.
    QTest::newRow("grid: fast, to the far side") << "grid" << 0 << 3 << 5 << 0 << "right";
    QTest::newRow("grid: slow, to the far side") << "grid" << 0 << 40 << 40 << 0 << "right";
    QTest::newRow("grid: pause over a cell that fits") << "grid" << 0 << 10 << 20 << 600 << "right";
    QTest::newRow("grid: pause over a cut cell") << "grid" << 2 << 10 << 20 << 600 << "right";
}

// However fast or slow the mouse goes from a cell into its hint, and
// wherever it pauses on the way, the hint stays up; once on it, the mouse
// can use its scroll bar.
void TestCellHintX11::intoTheHint()
{
    QFETCH(QString, view);
    QFETCH(int, row);
    QFETCH(int, steps);
    QFETCH(int, msPerStep);
    QFETCH(int, pause);
    QFETCH(QString, target);

    QAbstractItemView* v = this->view(view);
    const QRect cell = v->visualRect(v->model()->index(row, 0));
    const QPoint at = cell.topLeft() + QPoint(20, cell.height() / 3);
    ui::CellHintWindow* hint = restOn(v, at);
    QVERIFY(hint);
    QCOMPARE(hint->cell().row(), row);
    HideCounter hides;
    hint->installEventFilter(&hides);

    const QPoint from = v->viewport()->mapToGlobal(at);
    const QRect box = hint->geometry();
    QVERIFY(box.top() > from.y());
    // Below the cell, over the next line, above the hint.
    const int belowCell = v->viewport()->mapToGlobal(cell.bottomLeft()).y() + 1;
    const QPoint way(from.x() + (target == QLatin1String("right") ? box.width() / 2 : 10),
                     (belowCell + box.top()) / 2);
    QVERIFY(way.y() < box.top());
    QPoint to;
    if (target == QLatin1String("left"))
        to = QPoint(box.left() + 10, box.top() + 10);
    else if (target == QLatin1String("right"))
        to = QPoint(box.right() - 10, box.top() + 8);
    else if (target == QLatin1String("middle"))
        to = box.center();
    else {
        QScrollBar* bar = hint->verticalScrollBar();
        QVERIFY(bar->isVisible());
        to = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 40));
    }

    if (pause > 0) {
        m_input.moveAlong(from, way, steps, msPerStep);
        QTest::qWait(pause);
        QVERIFY2(hint->isVisible(), "closed during the pause on the way");
        m_input.moveAlong(way, to, steps, msPerStep);
    } else {
        m_input.moveAlong(from, to, steps, msPerStep);
    }
    // The toolkit's own rest on the hint, and any late move, come and go.
    QTest::qWait(1000);
    QVERIFY2(hint->isVisible(), "closed on the way");
    QCOMPARE(hides.hides, 0);
    QVERIFY(hint->geometry().contains(QCursor::pos()));

    if (target == QLatin1String("scroll bar")) {
        m_input.click();
        QTRY_VERIFY(hint->verticalScrollBar()->value() > 0);
        QTest::qWait(300);
        QVERIFY(hint->isVisible());
    }
}

// Off the way from the cell to its hint the hint closes: on the line above,
// or out of the window.
void TestCellHintX11::offTheWayCloses()
{
    const QRect cell = m_list->visualRect(m_list->model()->index(2, 0));
    ui::CellHintWindow* hint = restOn(m_list, cell.topLeft() + QPoint(20, cell.height() / 2));
    QVERIFY(hint);
    const QRect above = m_list->visualRect(m_list->model()->index(1, 0));
    m_input.moveTo(m_list->viewport()->mapToGlobal(above.center()));
    QTRY_VERIFY(!hint->isVisible());

    hint = restOn(m_list, cell.topLeft() + QPoint(20, cell.height() / 2));
    QVERIFY(hint);
    m_input.moveAlong(QCursor::pos(), QPoint(m_window->geometry().right() + 200, QCursor::pos().y() - 20), 5,
                      10);
    QTRY_VERIFY(!hint->isVisible());
}

void TestCellHintX11::keys_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("list") << "list";
    QTest::newRow("grid") << "grid";
}

// From the keyboard: F2 shows the whole text of the current line or cell
// when it is cut (nothing when it fits), F2 again or Esc closes it, Esc doing
// nothing else (the window stays); Page Down scrolls a long text; another key
// closes it and does what it does.
void TestCellHintX11::keys()
{
    QFETCH(QString, view);
    QAbstractItemView* v = this->view(view);
    // The pointer rests away from the window, as a keyboard user's does.
    m_input.moveTo(QPoint(1000, 900));
    v->setFocus(Qt::TabFocusReason);
    v->setCurrentIndex(v->model()->index(0, 0));
    QTRY_VERIFY(v->hasFocus());

    m_input.key(XK_F2);
    QTRY_VERIFY(ui::shownCellHint(v));
    ui::CellHintWindow* hint = ui::shownCellHint(v);
    QCOMPARE(hint->text(), longLine);
    QVERIFY(hint->fromKeyboard());
    // Below the cell, the cell left free.
    const QRect cell(v->viewport()->mapToGlobal(v->visualRect(v->currentIndex()).topLeft()),
                     v->visualRect(v->currentIndex()).size());
    QVERIFY(hint->geometry().top() > cell.bottom());
    m_input.key(XK_Escape);
    QTRY_VERIFY(!hint->isVisible());
    QTest::qWait(100);
    QVERIFY(m_window->isVisible());

    m_input.key(XK_F2);
    QTRY_VERIFY(hint->isVisible());
    m_input.key(XK_F2);
    QTRY_VERIFY(!hint->isVisible());

    // Down: to the next line, which fits; F2 shows nothing there.
    m_input.key(XK_F2);
    QTRY_VERIFY(hint->isVisible());
    m_input.key(XK_Down);
    QTRY_COMPARE(v->currentIndex().row(), 1);
    QVERIFY(!hint->isVisible());
    m_input.key(XK_F2);
    QTest::qWait(200);
    QVERIFY(!ui::shownCellHint(v));

    // A long text: Page Down scrolls it.
    v->setCurrentIndex(v->model()->index(3, 0));
    m_input.key(XK_F2);
    QTRY_VERIFY(hint->isVisible());
    QCOMPARE(hint->text(), longNews());
    QVERIFY(hint->verticalScrollBar()->maximum() > 0);
    m_input.key(XK_Next);
    QTRY_VERIFY(hint->verticalScrollBar()->value() > 0);
    QVERIFY(hint->isVisible());
    QCOMPARE(v->currentIndex().row(), 3);
    m_input.key(XK_Escape);
    QTRY_VERIFY(!hint->isVisible());
    QVERIFY(m_window->isVisible());
    // With no hint, Esc is the window's again.
    m_input.key(XK_Escape);
    QTRY_VERIFY(!m_window->isVisible());
}

QTEST_MAIN(TestCellHintX11)
#include "tst_cellhint_x11.moc"
