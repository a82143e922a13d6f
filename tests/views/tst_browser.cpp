// The interaction table browser in-process over a real server: what it loads
// at each showing, how it fails, the search that jumps to a medicine, closing.
#include "store/Connection.h"
#include "store/NameIndex.h"
#include "store/PagedResult.h"
#include "store/VzaumodIndex.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "support/WhenModal.h"
#include "ui/DataGrid.h"
#include "ui/IncrementalSearch.h"
#include "ui/RecordCountLabel.h"
#include "views/TForm4.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace
{

// Ten rows naming three medicines in mnn1; the server returns them by id,
// so the first row whose mnn1 begins with "вар" is id 3, not id 4.
const char* tenRows = R"SQL(
INSERT INTO vzaumod VALUES
 (1, 'Дигоксин', 'Амиодарон', 'Интоксикация сердечными гликозидами', ''),
 (2, 'Дигоксин', 'Верапамил', 'Брадикардия', ''),
 (3, 'Варфарин натрия', 'Аспирин', 'Кровотечение', ''),
 (4, 'Варфарин', 'Амиодарон', 'Усиление действия варфарина', ''),
 (5, 'Варфарин', '', 'Контроль МНО', '*'),
 (6, 'Дигоксин', '', 'Узкий терапевтический диапазон', '*'),
 (7, 'Варфарин натрия', '*', '', 'Варфарин'),
 (8, 'Дигоксин', 'Кларитромицин', 'Повышение концентрации дигоксина', ''),
 (9, 'Варфарин', 'Кларитромицин', 'Кровотечение', ''),
 (10, 'Варфарин', 'Флуконазол', 'Кровотечение', '');
)SQL";

// The mouse pointer's shape the program set, -1 for none.
int pointerShape()
{
    return QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1;
}

// Records the pointer's shape as each error box comes up.
class PointerAtBoxes : public RecordingMessages
{
public:
    void errorBox(const QString& caption, const QString& text) override
    {
        shapes << pointerShape();
        RecordingMessages::errorBox(caption, text);
    }
    QList<int> shapes;
};

// Qt codes a letter key by its upper-case letter.
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        const Qt::Key key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void layout();
    void countsAndGrid_data();
    void countsAndGrid();
    void emptyTable();
    void failingFirstStatement();
    void failingSecondStatement();
    void busyPointerWhileLoading_data();
    void busyPointerWhileLoading();
    void eachShowingReadsAgain();
    void search_data();
    void search();
    void searchKeepsTextBetweenShowings();
    void gridAndSearchShareTheRow();
    void closing_data();
    void closing();
    void modalFromTheMenu();

private:
    // Shows the browser (which loads it) and waits until it is on the screen.
    void showForm();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
    std::unique_ptr<PointerAtBoxes> boxes;
    store::TableNames names;
    std::unique_ptr<TForm4> form;
};

void TestBrowser::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestBrowser::init()
{
    server->clearTables();
    QCOMPARE(server->run(QString::fromUtf8(tenRows)), QString());
    boxes = std::make_unique<PointerAtBoxes>();
    form = std::make_unique<TForm4>(*conn, names, *boxes);
}

void TestBrowser::cleanup()
{
    form.reset();
    boxes.reset();
    store::vzaumod::index::drop(*conn);
    // Put back a table that a test renamed or changed.
    QCOMPARE(server->run(QStringLiteral("DROP TABLE IF EXISTS vzaumod, vzaumod_gone;")), QString());
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
}

void TestBrowser::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

void TestBrowser::showForm()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
}

void TestBrowser::layout()
{
    showForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("База данных препаратов"));
    QCOMPARE(form->size(), QSize(823, 471));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    QCOMPARE(form->Panel1->height(), 41);
    QCOMPARE(form->Label1->text(), QStringLiteral("Поиск:"));
    QCOMPARE(form->Label1->pos(), QPoint(16, 16));
    QCOMPARE(form->wwIncrementalSearch1->geometry(), QRect(56, 8, 729, 21));
    QCOMPARE(form->Panel3->height(), 54);
    QCOMPARE(form->Label2->text(), QStringLiteral("Количество сигнатур:"));
    QCOMPARE(form->Label2->pos(), QPoint(16, 16));
    QCOMPARE(form->Label3->text(), QStringLiteral("Количество препаратов:"));
    QCOMPARE(form->Label3->pos(), QPoint(184, 16));
    QCOMPARE(form->Label4->pos(), QPoint(312, 16));
    QCOMPARE(form->BitBtn1->text(), QStringLiteral("Закрыть"));
    QCOMPARE(form->BitBtn1->geometry(), QRect(704, 8, 83, 33));
    QVERIFY(!form->BitBtn1->icon().isNull());
    // The record count field: sunken single frame, right of its caption.
    QCOMPARE(form->LMDDBInformationLabel1->frameShape(), QFrame::Panel);
    QCOMPARE(form->LMDDBInformationLabel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(form->LMDDBInformationLabel1->lineWidth(), 1);
    QVERIFY(form->LMDDBInformationLabel1->x() > form->Label2->geometry().right());
    // Nothing in the bottom strip overlaps.
    QVERIFY(form->Label3->x() > form->LMDDBInformationLabel1->geometry().right());
    QVERIFY(form->Label4->x() > form->Label3->geometry().right());

    // The grid fills the middle strip and grows with the window; the search
    // box and the button keep their places.
    QCOMPARE(form->wwDBGrid1->geometry(), QRect(0, 0, 823, 471 - 41 - 54));
    form->resize(1000, 600);
    QTRY_COMPARE(form->wwDBGrid1->size(), QSize(1000, 600 - 41 - 54));
    QCOMPARE(form->wwIncrementalSearch1->geometry(), QRect(56, 8, 729, 21));
    QCOMPARE(form->BitBtn1->geometry(), QRect(704, 8, 83, 33));

    // Grid: four columns, titles bold navy 10 pt, indicator, lines.
    QAbstractItemModel* shown = form->wwDBGrid1->model();
    QStringList titles;
    for (int c = 0; c < shown->columnCount(); ++c)
        titles << shown->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, QStringList({"Препарат 1", "Препарат 2", "Эффект", "Др"}));
    QVERIFY(form->wwDBGrid1->titleFont().bold());
    QCOMPARE(form->wwDBGrid1->titleFont().pointSize(), 10);
    QCOMPARE(form->wwDBGrid1->titleColor(), QColor(0, 0, 128));
    QVERIFY(form->wwDBGrid1->indicator());
    QVERIFY(form->wwDBGrid1->columnLines());
    QVERIFY(form->wwDBGrid1->rowLines());
    const QList<int> chars = {19, 25, 68, 11};
    for (int c = 0; c < 4; ++c)
        QCOMPARE(form->wwDBGrid1->horizontalHeader()->sectionSize(c),
                 ui::DataGrid::columnWidth(chars.at(c), titles.at(c), form->wwDBGrid1->font(),
                                           form->wwDBGrid1->titleFont()) +
                     1);
}

// The table read as it is, or through its index (a table of ids in order:
// the positions of its rows and the names come from the index).
void TestBrowser::countsAndGrid_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::newRow("from the table") << false;
    QTest::newRow("through the index") << true;
}

void TestBrowser::countsAndGrid()
{
    QFETCH(bool, indexed);
    if (indexed)
        QVERIFY(store::vzaumod::index::ensure(*conn, -1).built);
    showForm();
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("10"));
    QCOMPARE(form->Label4->text(), QStringLiteral("3"));
    QAbstractItemModel* shown = form->wwDBGrid1->model();
    QCOMPARE(shown->rowCount(), 10);
    // Rows in the server's order, the listed fields only (no id).
    QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("Дигоксин"));
    QCOMPARE(shown->index(6, 1).data().toString(), QStringLiteral("*"));
    QCOMPARE(shown->index(6, 3).data().toString(), QStringLiteral("Варфарин"));
    QCOMPARE(shown->index(4, 2).data().toString(), QStringLiteral("Контроль МНО"));
    QCOMPARE(form->wwDBGrid1->currentRow(), 0);
    QVERIFY(boxes->shown.isEmpty());
    // Nothing in the table changed.
    store::Query q(*conn);
    q.openSql({QStringLiteral("select count(*) from `vzaumod`")});
    QCOMPARE(q.field(0), QStringLiteral("10"));
}

void TestBrowser::emptyTable()
{
    server->clearTables();
    showForm();
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("0"));
    QCOMPARE(form->Label4->text(), QStringLiteral("0"));
    QCOMPARE(form->wwDBGrid1->model()->rowCount(), 0);
    QCOMPARE(form->wwDBGrid1->currentRow(), -1);
    QVERIFY(boxes->shown.isEmpty());
}

// The first statement fails: error box, empty grid, "n/a", the medicine count
// of the last showing stays, and the window opens all the same.
void TestBrowser::failingFirstStatement()
{
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("n/a"));
    showForm();
    QCOMPARE(form->Label4->text(), QStringLiteral("3"));
    form->hide();

    QCOMPARE(server->run(QStringLiteral("RENAME TABLE vzaumod TO vzaumod_gone;")), QString());
    showForm();
    QVERIFY(form->isVisible());
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY2(boxes->shown.at(0).text.contains(QStringLiteral("vzaumod")),
             qPrintable(boxes->shown.at(0).text));
    QVERIFY(boxes->shown.at(0).text.endsWith(QLatin1Char('.')));
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("n/a"));
    QCOMPARE(form->wwDBGrid1->model()->rowCount(), 0);
    QCOMPARE(form->Label4->text(), QStringLiteral("3"));
    QVERIFY(!form->wwDataSource1->isOpen());
    QCOMPARE(form->wwIncrementalSearch1->currentRow(), -1);
    QCOMPARE(server->run(QStringLiteral("RENAME TABLE vzaumod_gone TO vzaumod;")), QString());

    // The next showing reads it again.
    form->hide();
    showForm();
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("10"));
    QCOMPARE(boxes->shown.size(), 1);
}

// The second statement fails: the rows are shown and counted, the medicine
// count stays as it was.
void TestBrowser::failingSecondStatement()
{
    QCOMPARE(server->run(QStringLiteral(
                 "ALTER TABLE vzaumod CHANGE `mnn1` `mnn1x` VARCHAR(255) NOT NULL DEFAULT '';")),
             QString());
    showForm();
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY2(boxes->shown.at(0).text.contains(QStringLiteral("mnn1")), qPrintable(boxes->shown.at(0).text));
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("10"));
    QCOMPARE(form->wwDBGrid1->model()->rowCount(), 10);
    QCOMPARE(form->Label4->text(), QString());
}

// The busy pointer while the browser reads the table, also when a statement
// fails; gone before the error box comes up and once the window shows.
void TestBrowser::busyPointerWhileLoading_data()
{
    QTest::addColumn<bool>("failing");
    QTest::newRow("loads") << false;
    QTest::newRow("first statement fails") << true;
}

void TestBrowser::busyPointerWhileLoading()
{
    QFETCH(bool, failing);
    QList<int> whileLoading;
    connect(form->wwDataSource1, &QAbstractItemModel::modelReset, form.get(),
            [&whileLoading] { whileLoading << pointerShape(); });
    if (failing)
        QCOMPARE(server->run(QStringLiteral("RENAME TABLE vzaumod TO vzaumod_gone;")), QString());
    showForm();
    QVERIFY(!whileLoading.isEmpty());
    for (int shape : whileLoading)
        QCOMPARE(shape, int(Qt::WaitCursor));
    QCOMPARE(pointerShape(), -1);
    QCOMPARE(boxes->shapes, failing ? QList<int>{-1} : QList<int>());
}

// Rows added while the window is hidden are seen at the next showing.
void TestBrowser::eachShowingReadsAgain()
{
    showForm();
    form->wwDBGrid1->setCurrentRow(7);
    form->hide();
    QCOMPARE(server->run(QStringLiteral(
                 "INSERT INTO vzaumod VALUES (11, 'Амиодарон', 'Варфарин', 'Кровотечение', ''),"
                 "(12, 'Амиодарон', 'Дигоксин', 'Интоксикация', '');")),
             QString());
    showForm();
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("12"));
    QCOMPARE(form->Label4->text(), QStringLiteral("4"));
    QCOMPARE(form->wwDBGrid1->model()->rowCount(), 12);
    QCOMPARE(form->wwDBGrid1->currentRow(), 0);
}

void TestBrowser::search_data()
{
    countsAndGrid_data();
}

void TestBrowser::search()
{
    QFETCH(bool, indexed);
    if (indexed)
        QVERIFY(store::vzaumod::index::ensure(*conn, -1).built);
    showForm();
    ui::IncrementalSearch* box = form->wwIncrementalSearch1;
    QTRY_VERIFY(box->hasFocus());

    // Three lower-case letters: the first row in result order whose mnn1
    // begins with them, completed with the rest selected.
    typeText(box, QStringLiteral("вар"));
    QTRY_COMPARE(box->text(), QStringLiteral("Варфарин натрия"));
    QCOMPARE(box->cursorPosition(), 3);
    QCOMPARE(box->selectedText(), QStringLiteral("фарин натрия"));
    QCOMPARE(form->wwDBGrid1->currentRow(), 2);
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("10"));

    // A letter no name continues: row and text stay as typed.
    typeText(box, QStringLiteral("ы"));
    QTRY_COMPARE(box->lastSearchText(), QStringLiteral("Вары"));
    QCOMPARE(box->text(), QStringLiteral("Вары"));
    QCOMPARE(form->wwDBGrid1->currentRow(), 2);

    // Backspace after a completion removes the tail and does not search.
    box->clear();
    typeText(box, QStringLiteral("ВАРФАРИН "));
    QTRY_COMPARE(box->text(), QStringLiteral("Варфарин натрия"));
    form->wwDBGrid1->setCurrentRow(9);
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(!box->searchPending());
    QCOMPARE(box->text(), QStringLiteral("Варфарин "));
    QCOMPARE(form->wwDBGrid1->currentRow(), 9);

    // Text inside a name, not at its beginning, finds nothing.
    box->clear();
    typeText(box, QStringLiteral("фарин"));
    QTRY_COMPARE(box->lastSearchText(), QStringLiteral("фарин"));
    QCOMPARE(box->text(), QStringLiteral("фарин"));
    QCOMPARE(form->wwDBGrid1->currentRow(), 9);

    // The search always starts at the first row: from the last row, "диг"
    // finds row 0 again.
    form->wwDBGrid1->setCurrentRow(9);
    box->clear();
    typeText(box, QStringLiteral("диг"));
    QTRY_COMPARE(form->wwDBGrid1->currentRow(), 0);
    QCOMPARE(box->text(), QStringLiteral("Дигоксин"));
}

void TestBrowser::searchKeepsTextBetweenShowings()
{
    showForm();
    typeText(form->wwIncrementalSearch1, QStringLiteral("вар"));
    QTRY_COMPARE(form->wwIncrementalSearch1->text(), QStringLiteral("Варфарин натрия"));
    form->hide();
    showForm();
    QCOMPARE(form->wwIncrementalSearch1->text(), QStringLiteral("Варфарин натрия"));
    // The reloaded result starts at its first row.
    QCOMPARE(form->wwDBGrid1->currentRow(), 0);
}

// A search scrolls the grid to the found row, far below the visible part.
void TestBrowser::gridAndSearchShareTheRow()
{
    QString sql = QStringLiteral("INSERT INTO vzaumod VALUES ");
    for (int id = 11; id <= 400; ++id)
        sql += QStringLiteral("(%1, 'Дигоксин', 'Препарат %1', 'Эффект', ''),").arg(id);
    sql += QStringLiteral("(401, 'Ципрофлоксацин', 'Теофиллин', 'Судороги', '');");
    QCOMPARE(server->run(sql), QString());
    showForm();
    ui::DataGrid* grid = form->wwDBGrid1;
    const QRect visible = grid->viewport()->rect();
    QVERIFY(!visible.intersects(grid->visualRect(grid->model()->index(400, 0))));
    typeText(form->wwIncrementalSearch1, QStringLiteral("ципр"));
    QTRY_COMPARE(grid->currentRow(), 400);
    QVERIFY(visible.contains(grid->visualRect(grid->model()->index(400, 0))));
    // The rows far below were read when they came into view.
    QCOMPARE(grid->model()->index(400, 1).data().toString(), QStringLiteral("Теофиллин"));
    QCOMPARE(grid->model()->index(399, 1).data().toString(), QStringLiteral("Препарат 400"));
    QCOMPARE(form->LMDDBInformationLabel1->text(), QStringLiteral("401"));
    // A row chosen in the grid is the box's current row too.
    grid->setCurrentRow(5);
    QCOMPARE(form->wwIncrementalSearch1->currentRow(), 5);
}

void TestBrowser::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Закрыть") << "button";
    QTest::newRow("close box") << "close";
}

// "Закрыть" and the close box close the window; Esc does not.
void TestBrowser::closing()
{
    QFETCH(QString, how);
    showForm();
    QTest::keyClick(form->wwIncrementalSearch1, Qt::Key_Escape);
    form->wwDBGrid1->setFocus();
    QTest::keyClick(form->wwDBGrid1, Qt::Key_Escape);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // Whatever the keys may have set going has run.
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());
    // Enter in the search box does not press "Закрыть" either.
    QTest::keyClick(form->wwIncrementalSearch1, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());

    if (how == QLatin1String("button"))
        form->BitBtn1->click();
    else
        form->close();
    QTRY_VERIFY(!form->isVisible());
}

// N2Click's way: modal, returns when the user closed it.
void TestBrowser::modalFromTheMenu()
{
    bool modal = false;
    bool sawCounts = false;
    WhenModal closing(
        [&](QWidget*) {
            modal = form->isModal();
            sawCounts = form->LMDDBInformationLabel1->text() == QLatin1String("10");
            form->BitBtn1->click();
        },
        form.get());
    form->showBrowser();
    QVERIFY(closing.acted());
    QVERIFY(modal);
    QVERIFY(sawCounts);
    QVERIFY(!form->isVisible());
}

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
