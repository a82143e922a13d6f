// The main window in-process, over a real server with a small table, with
// the windows its menu opens as the program's top hands them in.
#include "app/Windows.h"
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "support/WhenModal.h"
#include "ui/CellHint.h"
#include "ui/CellTextDelegate.h"
#include "ui/DataGrid.h"
#include "ui/IncrementalSearch.h"
#include "ui/core/Termination.h"
#include "views/NewsItems.h"
#include "views/TAboutBox.h"
#include "views/TForm4.h"
#include "views/TForm5.h"

#include <QApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWindow>
#include <algorithm>
#include <memory>

namespace
{
// Six rows for vzaumod. Rows 1 and 2 are the same pair in both directions. Row 3 has an empty
// second name and '*' in the last column. Row 4 has '*' in the second column and a name in the
// last column, which the alias question offers. Row 5 puts double quotes in a name. Row 6 has an
// empty first name. The cases below rely on these rows, so a change here changes their
// expectations.
const char* fixture = R"SQL(
INSERT INTO vzaumod VALUES
 (1, 'Варфарин', 'Ацетилсалициловая кислота', 'Кровотечение', ''),
 (2, 'Ацетилсалициловая кислота', 'Варфарин', 'Кровотечение', ''),
 (3, 'Варфарин', '', 'Контроль МНО', '*'),
 (4, 'Аспирин', '*', '', 'Ацетилсалициловая кислота'),
 (5, 'Кислота "особая"', 'Варфарин', 'Кавычки', ''),
 (6, '', 'Пусто', 'Пустое имя', '');
)SQL";
// The warning text expected each time a name that the table does not hold is refused.
const QString notInTable =
    QStringLiteral("Данный препарат пока не присутствует в базе. Попробуйте поискать аналог (МНН).");
} // namespace

// Each case gets a fresh main window over one shared server and connection. Message boxes are
// recorded rather than shown, and program termination is caught rather than carried out. The
// windows the menu opens are handed in through commands.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void layout();
    void resizeGrowsOnlyTheResultList();
    void smallestWindowKeepsPanelsWhole();
    void cutResultLineShowsWholeInHint();
    void keyboardOrderAndFirstFocus();
    void completionData();

    void add_data();
    void add();
    void unknownNameIsRefused();
    void aliasQuestionOnLeaving_data();
    void aliasQuestionOnLeaving();
    void removeAndClear();
    void removeLeavesNothingHighlighted();
    void calculationFillsResultList();
    void failingStatementShowsErrorBox();
    void threeWaysToEnd_data();
    void threeWaysToEnd();
    void escapeDoesNotEnd();
    void placementCentredThenKept();

    void newsCheckBeforeTheWindow();
    void failingNewsCheckShowsErrorBox_data();
    void failingNewsCheckShowsErrorBox();
    void menuOpensItsWindow_data();
    void menuOpensItsWindow();
    void menuHistoryFailingSelectShowsErrorBox();
    void menuWithoutItsWindowDoesNothing_data();
    void menuWithoutItsWindowDoesNothing();

private:
    // Made once in initTestCase and kept for the whole run. Every case reads the same fixture rows
    // through conn.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
    // Recreated in init, so boxes->shown and boxes->texts() only hold what the current case
    // caused.
    std::unique_ptr<RecordingMessages> boxes;
    std::unique_ptr<ui::Termination> termination;
    // Starts each case with no target windows. Cases that need a menu window set their own
    // targets, and cleanup clears them again.
    app::MainWindowCommands commands;
    std::unique_ptr<TForm2> form;
};

// Loads the fixture once for all cases. server->run returns an empty string when its statements
// succeed, so any error text makes the QCOMPARE fail and shows the message.
void TestMainWindow::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    QCOMPARE(server->run(QString::fromUtf8(fixture)), QString());
    conn = std::make_unique<store::Connection>(server->settings());
}

// The form takes the connection, boxes, commands and termination by reference, so they are made
// before it. The completion data is opened before show, so the search box already has its values
// when a case starts. Activating the window gives the search box real keyboard focus, which the
// focus and alias cases depend on.
void TestMainWindow::init()
{
    boxes = std::make_unique<RecordingMessages>();
    termination = std::make_unique<ui::Termination>();
    commands.setTargets({});
    form = std::make_unique<TForm2>(*conn, *boxes, commands, *termination);
    form->openCompletionData();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
}

// The form goes first because it still refers to termination and boxes. The cases share one
// database, so the schema file is run again after each case.
void TestMainWindow::cleanup()
{
    form.reset();
    commands.setTargets({});
    termination.reset();
    boxes.reset();
    // Put back the news table a case filled, renamed or gave a trigger.
    QCOMPARE(server->run(newsitems::dropChanged), QString());
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
}

void TestMainWindow::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

// Designed sizes and places in pixels. If any widget is moved in the form, the matching rectangle
// here must move with it.
void TestMainWindow::layout()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Selvarin (ver 1.0.0.0 b)"));
    QCOMPARE(form->Panel1->height(), 273);
    QCOMPARE(form->GroupBoxSearch->title(), QStringLiteral("Строка поиска препарата в базе (по МНН)"));
    QCOMPARE(form->GroupBoxSearch->geometry(), QRect(8, 8, 665, 57));
    QCOMPARE(form->wwIncrementalSearch1->geometry(), QRect(32, 32, 625, 21));
    QCOMPARE(form->GroupBoxSelected->title(), QStringLiteral("Список добавленных препаратов"));
    QCOMPARE(form->GroupBoxSelected->geometry(), QRect(248, 64, 425, 201));
    QCOMPARE(form->ListBox2->geometry(), QRect(256, 80, 409, 177));
    QCOMPARE(form->BitBtn1->text(), QStringLiteral("Добавить в список  "));
    QCOMPARE(form->BitBtn1->geometry(), QRect(55, 80, 145, 33));
    QCOMPARE(form->BitBtn2->text(), QStringLiteral("Удалить из списка"));
    QCOMPARE(form->BitBtn2->geometry(), QRect(54, 124, 145, 33));
    QCOMPARE(form->BitBtn3->text(), QStringLiteral("Отчистить список"));
    QCOMPARE(form->BitBtn3->geometry(), QRect(54, 168, 145, 33));
    QCOMPARE(form->BitBtn4->text(), QStringLiteral("Произвести расчет"));
    QCOMPARE(form->BitBtn4->geometry(), QRect(24, 216, 201, 49));
    QVERIFY(form->BitBtn4->font().bold());
    QCOMPARE(form->BitBtn4->font().pointSize(), 10);
    QVERIFY(!form->ListBox3->isVisible());
    QCOMPARE(form->GroupBoxResult->title(), QStringLiteral("Результат взаимодействия"));
    QCOMPARE(form->GroupBox1->height(), 58);
    QCOMPARE(form->BitBtn6->text(), QStringLiteral("Печать результатов"));
    QCOMPARE(form->BitBtn6->geometry(), QRect(224, 11, 169, 41));
    QCOMPARE(form->BitBtn5->text(), QStringLiteral("Выход"));
    QCOMPARE(form->BitBtn5->geometry(), QRect(550, 15, 91, 33));
    QCOMPARE(form->BitBtn1->iconSize(), QSize(24, 24));
    QCOMPARE(form->BitBtn5->iconSize(), QSize(20, 20));
    QCOMPARE(form->BitBtn6->iconSize(), QSize(32, 32));

    // Top-level menu texts are listed as they are, and each item of a submenu is indented by two
    // spaces. The expected list therefore shows both order and nesting, with "Выход" as a
    // top-level action that has no submenu.
    QStringList menus;
    for (QAction* a : form->MainMenu1->actions()) {
        menus << a->text();
        if (a->menu())
            for (QAction* item : a->menu()->actions())
                menus << QStringLiteral("  ") + item->text();
    }
    QCOMPARE(menus,
             (QStringList{"База данных", "  Лекарственных средств (локальная)",
                          "  Синхронизация с интернетом", "Обратная связь", "  Отправить пожелания авторам",
                          "Справка", "  О разработчиках", "  История изменений", "Выход"}));
}

// Growing the window by 200×150 must add exactly 200×150 to the result list and nothing to the
// upper panel or the bottom bar. The exit button moves down 150 but keeps its x, even though the
// window is 200 wider.
void TestMainWindow::resizeGrowsOnlyTheResultList()
{
    const QSize list = form->ListBox1->size();
    const QRect search = form->wwIncrementalSearch1->geometry();
    const QPoint exitAt = form->BitBtn5->mapTo(form.get(), QPoint(0, 0));
    form->resize(form->size() + QSize(200, 150));
    QTRY_COMPARE(form->ListBox1->size(), list + QSize(200, 150));
    QCOMPARE(form->Panel1->height(), 273);
    QCOMPARE(form->wwIncrementalSearch1->geometry(), search);
    QCOMPARE(form->GroupBox1->height(), 58);
    // Mapping the bar's point (0, 58) is its bottom edge, since the bar is 58 tall. That edge must
    // equal the window height, which means the bar sits flush with the bottom.
    QCOMPARE(form->GroupBox1->mapTo(form.get(), QPoint(0, 58)).y(), form->height());
    QCOMPARE(form->BitBtn5->mapTo(form.get(), QPoint(0, 0)), exitAt + QPoint(0, 150));
}

// However small the window is made, the upper panel and the bottom bar stay
// whole and a few result lines stay visible between them.
void TestMainWindow::smallestWindowKeepsPanelsWhole()
{
    // Ten lines make sure the list has more rows than fit, so the visible-lines check below
    // measures the viewport and not an empty list.
    for (int i = 1; i <= 10; ++i)
        form->ListBox1->addItem(QStringLiteral("- Варфарин + Препарат %1 => Эффект").arg(i));
    const QSize designed = form->size();
    form->resize(100, 100);
    // A request of 100×100 is clamped to the minimum size, which is the smallest layout under
    // test.
    QCOMPARE(form->size(), form->minimumSize());
    // Laid out anew: the bottom bar at the bottom edge.
    QTRY_COMPARE(form->GroupBox1->mapTo(form.get(), QPoint(0, 58)).y(), form->height());
    QVERIFY(form->width() <= designed.width() && form->height() < designed.height());
    const QRect client = form->rect();
    // Each widget's rectangle in window coordinates must lie inside the client rectangle. The
    // failure message names the class, the object name and the group box title, so the cut-off
    // widget can be found.
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             form->GroupBoxSearch, form->wwIncrementalSearch1, form->GroupBoxSelected, form->ListBox2,
             form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->GroupBox1, form->BitBtn6,
             form->BitBtn5}) {
        const QRect at(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        QVERIFY2(client.contains(at),
                 qPrintable(QStringLiteral("cut off: ") + w->metaObject()->className() + QLatin1Char(' ') +
                            w->objectName() + QLatin1Char(' ') + w->property("title").toString()));
    }
    QCOMPARE(form->Panel1->height(), 273);
    QCOMPARE(form->GroupBox1->height(), 58);
    QCOMPARE(form->GroupBox1->mapTo(form.get(), QPoint(0, 58)).y(), form->height());
    QVERIFY(form->MainMenu1->isVisible());
    // At least three rows of the first row's height must fit in the viewport. For example, with 17
    // px rows the viewport needs 51 px or more.
    const int line = form->ListBox1->sizeHintForRow(0);
    QVERIFY2(
        form->ListBox1->viewport()->height() >= 3 * line,
        qPrintable(
            QStringLiteral("%1 px for lines of %2 px").arg(form->ListBox1->viewport()->height()).arg(line)));
}

// A result line wider than the list scrolls sideways, shows "…" where it is
// cut and itself whole, wrapped, in a hint when the mouse rests on it; a line
// shown whole gets none.
void TestMainWindow::cutResultLineShowsWholeInHint()
{
    const QString effect =
        QStringLiteral("Угнетение метаболизма варфарина: повышение МНО, риск кровотечений. "
                       "Контроль МНО в начале курса и после отмены кларитромицина; при "
                       "необходимости снизить дозу варфарина.");
    // Rows are whole, empty, then cut, so the cut line is row 2. Row 0 checks that a line which
    // fits gets neither "…" nor a hint.
    const QString cut = QStringLiteral("- Варфарин + Кларитромицин => ") + effect;
    const QString whole = QStringLiteral("- Дигоксин + Амиодарон => Брадикардия");
    form->ListBox1->addItems({whole, QString(), cut});
    QListWidget* list = form->ListBox1;
    QTRY_VERIFY(list->horizontalScrollBar()->isVisible());
    QVERIFY(list->horizontalScrollBar()->maximum() > 0);
    // It ends in "…" at the list's right edge; the line that fits shows whole.
    const ui::ShownText seen = ui::shownText(list, list->model()->index(2, 0));
    // chopped(1) drops the trailing "…". What remains must be the start of the full line, so the
    // cut keeps a prefix and never reorders or alters the text.
    QVERIFY2(seen.cut && seen.text.endsWith(QStringLiteral("…")) && cut.startsWith(seen.text.chopped(1)),
             qPrintable(seen.text));
    QCOMPARE(ui::shownText(list, list->model()->index(0, 0)).text, whole);

    // Sends the tooltip event that Qt would send when the mouse rests at 20,3 inside the row's
    // rectangle. It returns whatever hint window is then shown, or null when there is none.
    const auto restOn = [list](int row) {
        const QPoint at = list->visualItemRect(list->item(row)).topLeft() + QPoint(20, 3);
        QHelpEvent rest(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &rest);
        return ui::shownCellHint(list);
    };
    const ui::CellHintWindow* hint = restOn(2);
    QVERIFY2(hint, "no hint on a cut line");
    QCOMPARE(hint->text(), cut);
    QCOMPARE(hint->font(), list->font());
    // More than one layout line in the first block means the full text is wrapped rather than
    // shown as one long line.
    QVERIFY(hint->document()->firstBlock().layout()->lineCount() > 1);
    QVERIFY(hint->width() >= list->viewport()->width());
    // Resting on a line that fits, off the way to the hint, closes it.
    QVERIFY(!restOn(0));
}

// The first focus must land on the search box. The chain is walked from widget to widget, skipping
// any that cannot take Tab focus, so labels and group boxes in between do not count. The order
// starts at the selected list and ends at the result list.
void TestMainWindow::keyboardOrderAndFirstFocus()
{
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->wwIncrementalSearch1));
    const QList<QWidget*> order{form->ListBox2, form->wwIncrementalSearch1,
                                form->BitBtn1,  form->BitBtn2,
                                form->BitBtn3,  form->BitBtn4,
                                form->BitBtn5,  form->BitBtn6,
                                form->ListBox1};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i + 1]);
    }
}

// Every mnn1 in the table's order, each value once in the order of its first row.
void TestMainWindow::completionData()
{
    // From the fixture, mnn1 runs Варфарин, Ацетилсалициловая кислота, Варфарин, Аспирин, the
    // quoted name, and the empty one. That gives five distinct values over six rows. Value 2
    // (Аспирин) first appears at zero-based row 3, the row with id 4.
    const store::DistinctValues& values = form->wwIncrementalSearch1->values();
    QCOMPARE(values.values(),
             (QStringList{"Варфарин", "Ацетилсалициловая кислота", "Аспирин", "Кислота \"особая\"", ""}));
    QCOMPARE(values.rowCount(), 6);
    QCOMPARE(values.firstRow(2), 3);
}

// Besides a whole name, the part of a name and the "_" wildcard must be accepted. So must a name
// with quotes, and the empty name that row 6 holds.
void TestMainWindow::add_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("whole name") << "Варфарин";
    QTest::newRow("part of a name") << "фарин";
    QTest::newRow("wildcard") << "В_рфарин";
    QTest::newRow("quote in the name") << "Кислота \"особая\"";
    QTest::newRow("empty name held by the table") << "";
}

// The same text is added twice, and both entries must stay. The selected list keeps the typed text
// as typed, allows duplicates, and after each addition empties the search box and gives it focus
// again.
void TestMainWindow::add()
{
    QFETCH(QString, text);
    form->wwIncrementalSearch1->setText(text);
    form->BitBtn1Click();
    form->wwIncrementalSearch1->setText(text);
    form->BitBtn1Click();
    QCOMPARE(boxes->texts(), QStringList{});
    QCOMPARE(form->selectedNames(), (QStringList{text, text}));
    QCOMPARE(form->wwIncrementalSearch1->text(), QString());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->wwIncrementalSearch1));
}

void TestMainWindow::unknownNameIsRefused()
{
    // A name the table does not hold, plus texts made of quotes and backslashes. Each one must be
    // refused.
    for (const QString& text :
         {QStringLiteral("Дигоксин"), QStringLiteral("\"'\\"), QStringLiteral("вар\\")}) {
        form->wwIncrementalSearch1->setText(text);
        form->BitBtn1Click();
        // After a refusal the search box keeps the typed text.
        QCOMPARE(form->wwIncrementalSearch1->text(), text);
    }
    QCOMPARE(form->selectedNames(), QStringList{});
    // Exactly one warning per refused name, three in all, each titled "Warning".
    QCOMPARE(boxes->texts(), (QStringList{notInTable, notInTable, notInTable}));
    QCOMPARE(boxes->shown.first().caption, QStringLiteral("Warning"));
}

void TestMainWindow::aliasQuestionOnLeaving_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("after");
    // Row 4 maps Аспирин to the name in its last column, and Yes replaces the text with that name.
    // The match ignores letter case but needs the whole name: "Аспир" asks nothing.
    QTest::newRow("alias, Yes") << "Аспирин" << true << true << "Ацетилсалициловая кислота";
    QTest::newRow("alias, No") << "Аспирин" << false << true << "Аспирин";
    QTest::newRow("alias in another case") << "аспирин" << true << true << "Ацетилсалициловая кислота";
    QTest::newRow("prefix of an alias") << "Аспир" << true << false << "Аспир";
    QTest::newRow("held name") << "Варфарин" << true << false << "Варфарин";
    QTest::newRow("quote") << "\"" << true << false << "\"";
}

void TestMainWindow::aliasQuestionOnLeaving()
{
    QFETCH(QString, text);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QString, after);
    form->wwIncrementalSearch1->setText(text);
    // The queued answer is used only if a Yes/No question is put. Cases that expect no question
    // leave it unused.
    boxes->answers = {answer};
    // Leaving the box for the selected list.
    QTest::mouseClick(form->ListBox2->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->ListBox2));
    if (asked) {
        QCOMPARE(
            boxes->texts(),
            QStringList{"Данный препарат представлен в базе как: Ацетилсалициловая кислота. Исправить?"});
        QCOMPARE(boxes->shown.first().caption, QStringLiteral("Warning"));
        QCOMPARE(boxes->shown.first().buttons, ui::MsgButtons::YesNo);
    } else {
        QCOMPARE(boxes->texts(), QStringList{});
    }
    QCOMPARE(form->wwIncrementalSearch1->text(), after);
    // Answering the question only changes the search text. Nothing is added to the selected list.
    QCOMPARE(form->selectedNames(), QStringList{});
}

void TestMainWindow::removeAndClear()
{
    form->ListBox2->addItems({"А", "Б", "В"});
    form->ListBox1->addItem(QStringLiteral("- А + Б => В"));
    // With no current row and no selection, remove must leave all three names.
    form->ListBox2->setCurrentRow(-1);
    form->ListBox2->clearSelection();
    form->BitBtn2Click();
    QCOMPARE(form->selectedNames(), (QStringList{"А", "Б", "В"}));
    form->ListBox2->setCurrentRow(1);
    form->BitBtn2Click();
    QCOMPARE(form->selectedNames(), (QStringList{"А", "В"}));
    // Clearing the selected list leaves the result lines as they were.
    form->BitBtn3Click();
    QCOMPARE(form->selectedNames(), QStringList{});
    QCOMPARE(form->resultLines(), QStringList{"- А + Б => В"});
    QCOMPARE(boxes->texts(), QStringList{});
}

// After a removal nothing is highlighted, so a second click removes nothing.
void TestMainWindow::removeLeavesNothingHighlighted()
{
    // The item is clicked with the mouse, so it is selected the way a user would select it, not
    // through setCurrentRow.
    form->ListBox2->addItems({"А", "Б", "В", "Г"});
    QTest::mouseClick(form->ListBox2->viewport(), Qt::LeftButton, {},
                      form->ListBox2->visualItemRect(form->ListBox2->item(1)).center());
    QCOMPARE(form->ListBox2->selectedItems().size(), 1);
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    QCOMPARE(form->selectedNames(), (QStringList{"А", "В", "Г"}));
    QCOMPARE(form->ListBox2->selectedItems(), QList<QListWidgetItem*>{});
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    QCOMPARE(form->selectedNames(), (QStringList{"А", "В", "Г"}));
    // The last item as well: removing it highlights none of the others.
    form->ListBox2->setCurrentRow(2);
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    QCOMPARE(form->selectedNames(), (QStringList{"А", "В"}));
    QCOMPARE(form->ListBox2->selectedItems(), QList<QListWidgetItem*>{});
    QCOMPARE(boxes->texts(), QStringList{});
}

void TestMainWindow::calculationFillsResultList()
{
    // Дигоксин has no row in the table and adds no line. Rows 1 and 2 hold the same pair in both
    // directions, yet the expected result has that pair once. Row 3 adds the "Обратите внимание"
    // notice after an empty line. The old line is replaced, not kept.
    form->ListBox2->addItems({"Варфарин", "Ацетилсалициловая кислота", "Дигоксин"});
    form->ListBox1->addItem(QStringLiteral("old"));
    QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
    QCOMPARE(form->resultLines(), (QStringList{"- Варфарин + Ацетилсалициловая кислота => Кровотечение", "",
                                               "Обратите внимание: Контроль МНО"}));
    QStringList positions;
    // ListBox3 is hidden, but its items are read directly. It must hold "1" and "2" after the
    // calculation.
    for (int i = 0; i < form->ListBox3->count(); ++i)
        positions << form->ListBox3->item(i)->text();
    QCOMPARE(positions, (QStringList{"1", "2"}));
    QCOMPARE(boxes->texts(), QStringList{});
}

void TestMainWindow::failingStatementShowsErrorBox()
{
    // A copy of the working settings with a port on which nothing listens, so the first statement
    // fails to connect.
    store::ConnectionSettings gone = server->settings();
    gone.port = TestServer::freePort();
    store::Connection broken(gone);
    TForm2 other(broken, *boxes, commands, *termination);
    other.ListBox2->addItems({"Варфарин", "Аспирин"});
    other.ListBox1->addItem(QStringLiteral("old"));
    other.BitBtn4Click();
    // One error box carrying the connection error text. The old result line is gone, and clearing
    // still works afterwards.
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown[0].errorBox);
    QVERIFY2(boxes->shown[0].text.contains(QStringLiteral("Can't connect")),
             qPrintable(boxes->shown[0].text));
    QCOMPARE(other.resultLines(), QStringList{});
    // The window stays usable.
    other.BitBtn3Click();
    QCOMPARE(other.selectedNames(), QStringList{});
}

void TestMainWindow::threeWaysToEnd_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("close box") << 0;
    QTest::newRow("button") << 1;
    QTest::newRow("menu") << 2;
}

// how 0 closes the window, 1 clicks the exit button, and 2 triggers the exit menu action. Each way
// must ask for termination exactly once. The action ends the window's modal state, so the window
// hides.
void TestMainWindow::threeWaysToEnd()
{
    QFETCH(int, how);
    int ended = 0;
    termination->setAction([&] {
        ++ended;
        form->endModal();
    });
    if (how == 0)
        form->close();
    else if (how == 1)
        QTest::mouseClick(form->BitBtn5, Qt::LeftButton);
    else
        form->N8->trigger();
    QVERIFY(termination->requested());
    QCOMPARE(ended, 1);
    QTRY_VERIFY(!form->isVisible());
}

void TestMainWindow::escapeDoesNotEnd()
{
    // Escape in the search box must neither hide the window nor request termination.
    QTest::keyClick(form->wwIncrementalSearch1, Qt::Key_Escape);
    // Whatever the key may have set going has run.
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());
    QVERIFY(!termination->requested());
}

// Centred the first time a window is shown in a run; shown again, it stands where it was left.
void TestMainWindow::placementCentredThenKept()
{
    // TAboutBox stands for any window that follows this placement rule. The first show must centre
    // its frame on the available screen area within 2 px.
    TAboutBox about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QRect screen = about.screen()->availableGeometry();
    QVERIFY2(qAbs(about.frameGeometry().center().x() - screen.center().x()) <= 2 &&
                 qAbs(about.frameGeometry().center().y() - screen.center().y()) <= 2,
             "not centred at first");
    // The move is awaited before hiding, so the kept position is the one the window system
    // actually applied.
    about.move(40, 30);
    const QPoint left(40, 30);
    QTRY_COMPARE(about.pos(), left);
    about.hide();
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.pos(), left);
}

// Shown for the first time, the main window runs the news check before it
// is on the screen: the change history comes up alone under its notice, and
// the main window follows once it is closed.
void TestMainWindow::newsCheckBeforeTheWindow()
{
    // Fills the news table with twenty items, three of them unread. The history window must list
    // only those three, in their order.
    QCOMPARE(server->run(newsitems::twentyWithThreeUnread()), QString());
    // A fresh window is used, not the one from init, because the check runs on the first show and
    // that window has already been shown.
    TForm2 main(*conn, *boxes, commands, *termination);
    TForm5 history(*conn, &main);
    // Targets are given as five slots, and slot 2 is the history window, matching the menu case
    // below.
    commands.setTargets({nullptr, nullptr, &history, nullptr, nullptr});
    bool mainOnScreen = true;
    bool notice = false;
    QStringList texts;
    // Runs when the history window goes modal. It records whether the main window is exposed yet,
    // whether the notice label is visible, and column 1 of each grid row. It then closes the
    // history window with its button, so main.show() can return.
    WhenModal closing(
        [&](QWidget*) {
            mainOnScreen = main.windowHandle() && main.windowHandle()->isExposed();
            notice = history.Label1->isVisible();
            for (int row = 0; row < history.wwDBGrid1->model()->rowCount(); ++row)
                texts << history.wwDBGrid1->model()->index(row, 1).data().toString();
            history.BitBtn1->click();
        },
        &history);
    main.show();
    // acted() confirms that the callback ran, so the checks below saw real values.
    QVERIFY(closing.acted());
    QVERIFY2(!mainOnScreen, "the main window was on the screen before the news were closed");
    QVERIFY(notice);
    QCOMPARE(texts, QStringList({"Новость 4", "Новость 11", "Новость 17"}));
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(boxes->shown.isEmpty());
}

// A news check that fails shows the database layer's message in the error
// box, and the main window comes up all the same.
void TestMainWindow::failingNewsCheckShowsErrorBox_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("message");
    // One variant removes the table, so the select fails and the message names "info". The other
    // lets the select work and refuses the update.
    QTest::newRow("the select fails") << newsitems::unreadTableGone << "info";
    QTest::newRow("the update fails") << newsitems::updateRefused << "Обновление запрещено";
}

void TestMainWindow::failingNewsCheckShowsErrorBox()
{
    QFETCH(QString, items);
    QFETCH(QString, message);
    QCOMPARE(server->run(items), QString());
    // A fresh main window, because the news check only runs on a window's first show.
    TForm2 main(*conn, *boxes, commands, *termination);
    TForm5 history(*conn, &main);
    commands.setTargets({nullptr, nullptr, &history, nullptr, nullptr});
    // The update fails only once the user has closed the news.
    WhenModal closing([&](QWidget*) { history.BitBtn1->click(); }, &history);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Exactly one error box, carrying the database text, and the main window is shown anyway.
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY2(boxes->shown.at(0).text.contains(message), qPrintable(boxes->shown.at(0).text));
    QVERIFY(main.isVisible());
}

// Each menu command opens its window modally and returns once it is closed.
void TestMainWindow::menuOpensItsWindow_data()
{
    // item is the QAction's object name, and window is the object name the opened window must
    // have.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("Лекарственных средств (локальная)") << "N2"
                                                       << "Form4";
    QTest::newRow("О разработчиках") << "N4"
                                     << "AboutBox";
    QTest::newRow("История изменений") << "N5"
                                       << "Form5";
}

void TestMainWindow::menuOpensItsWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    TAboutBox about(form.get());
    TForm4 browser(*conn, *boxes, form.get());
    TForm5 history(*conn, form.get());
    // Slots 0, 1 and 2 hold the about box, the browser and the history window. Slots 3 and 4 stay
    // empty, as no case here uses them.
    commands.setTargets({&about, &browser, &history, nullptr, nullptr});
    QAction* action = form->findChild<QAction*>(item);
    QVERIFY(action);
    QString opened;
    bool modal = false;
    // No target widget is given, so this records whichever window goes modal first, by name and
    // modality.
    WhenModal closing([&](QWidget* shown) {
        opened = shown->objectName();
        modal = shown->isModal();
    });
    action->trigger();
    QVERIFY(closing.acted());
    QCOMPARE(opened, window);
    QVERIFY(modal);
    // Once trigger returns, none of the three windows is still shown, and no message box came up.
    QVERIFY(!about.isVisible() && !browser.isVisible() && !history.isVisible());
    QVERIFY(boxes->shown.isEmpty());
}

// A history that cannot be read: the error box, no window.
void TestMainWindow::menuHistoryFailingSelectShowsErrorBox()
{
    // With the table renamed, the history select fails. cleanup rebuilds the schema afterwards.
    QCOMPARE(server->run(QStringLiteral("RENAME TABLE info TO info_gone;")), QString());
    TForm5 history(*conn, form.get());
    commands.setTargets({nullptr, nullptr, &history, nullptr, nullptr});
    // The handler is called directly, without the menu, so only the failing read is tested.
    form->N5Click();
    // One error box that names the missing table, and the history window is never shown.
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY2(boxes->shown.at(0).text.contains(QStringLiteral("info")), qPrintable(boxes->shown.at(0).text));
    QVERIFY(!history.isVisible());
}

void TestMainWindow::menuWithoutItsWindowDoesNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Лекарственных средств (локальная)") << "N2";
    // N9 starts the synchronisation. Without its window it must not request termination either.
    QTest::newRow("Синхронизация с интернетом") << "N9";
    QTest::newRow("Отправить пожелания авторам") << "N7";
    QTest::newRow("О разработчиках") << "N4";
    QTest::newRow("История изменений") << "N5";
}

// The windows a command opens come after the main window: a command given
// before they are there (as the main window stands alone here) does nothing,
// and the synchronisation does not end the program.
void TestMainWindow::menuWithoutItsWindowDoesNothing()
{
    QFETCH(QString, item);
    QAction* action = form->findChild<QAction*>(item);
    QVERIFY(action);
    action->trigger();
    QVERIFY(boxes->shown.isEmpty());
    QVERIFY(!termination->requested());
    QVERIFY(form->isVisible());
    // Apart from the main window, no top-level widget may be visible: no opened window and no
    // stray dialog.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.begin(), windows.end(),
                         [this](const QWidget* w) { return w != form.get() && w->isVisible(); }));
}

// Builds the test's main with a QApplication. The class is declared in this file, so its moc
// output is included at the end.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
