// The change history window and the news check at start-up, in-process over
// a real server: which items are listed, the notice, the flags afterwards,
// and what a failing statement leaves behind.
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "store/ResultModel.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/DataGrid.h"
#include "ui/WindowSet.h"
#include "views/TForm5.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

namespace
{

// What the history window showed while it was up.
struct Seen {
    bool shown = false;
    bool notice = false;
    bool mainOnScreen = false;
    QStringList dates;
    QStringList texts;
};

Seen look(TForm5* form, QWidget* main)
{
    Seen seen;
    seen.shown = form->isVisible();
    seen.notice = form->Label1->isVisible();
    seen.mainOnScreen = main && main->windowHandle() && main->windowHandle()->isExposed();
    QAbstractItemModel* shown = form->wwDBGrid1->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        seen.dates << shown->index(row, 0).data().toString();
        seen.texts << shown->index(row, 1).data().toString();
    }
    return seen;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void layout();
    void dateText_data();
    void dateText();
    void noUnreadItem();
    void threeUnreadAmongTwenty();
    void failingSelectAtStart();
    void failingUpdateLeavesFlags();
    void menuHistoryListsAllAndChangesNothing();
    void menuHistoryOnEmptyTable();
    void menuHistoryFailingSelect();
    void closing_data();
    void closing();

private:
    // Shows the main window the way start-up does; the history window, when
    // it comes up, is looked at and closed. Returns what it showed.
    Seen startMainWindow();
    // The history from the menu; looked at and closed.
    Seen menuHistory();
    // id -> new, in id order.
    QStringList flags();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
    std::unique_ptr<TForm2> main;
    std::unique_ptr<TForm5> form;
    std::unique_ptr<RecordingMessages> boxes;
};

void TestHistory::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestHistory::init()
{
    server->clearTables();
    ui::resetTermination();
    boxes = std::make_unique<RecordingMessages>();
    form = std::make_unique<TForm5>(*conn);
    ui::windows().Form5 = form.get();
}

void TestHistory::cleanup()
{
    ui::windows().Form5 = nullptr;
    main.reset();
    form.reset();
    boxes.reset();
    ui::resetTermination();
    QCOMPARE(server->run(QStringLiteral(
                 "DROP TRIGGER IF EXISTS info_refused; DROP TABLE IF EXISTS info, info_gone;")),
             QString());
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
}

void TestHistory::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

Seen TestHistory::startMainWindow()
{
    main = std::make_unique<TForm2>(*conn);
    Seen seen;
    bool looked = false;
    QTimer::singleShot(0, form.get(), [&] {
        seen = look(form.get(), main.get());
        looked = true;
        if (seen.shown)
            form->BitBtn1->click();
    });
    main->show();
    if (!QTest::qWaitForWindowExposed(main.get()))
        qWarning("main window not exposed");
    if (!QTest::qWaitFor([&] { return looked; }))
        qWarning("the history window was never looked at");
    return seen;
}

Seen TestHistory::menuHistory()
{
    Seen seen;
    bool looked = false;
    QTimer::singleShot(0, form.get(), [&] {
        seen = look(form.get(), nullptr);
        looked = true;
        if (seen.shown)
            form->BitBtn1->click();
    });
    if (!main)
        main = std::make_unique<TForm2>(*conn);
    main->N5Click();
    if (!QTest::qWaitFor([&] { return looked; }))
        qWarning("the history window was never looked at");
    return seen;
}

QStringList TestHistory::flags()
{
    store::Query q(*conn);
    q.openSql({QStringLiteral("select `new` from `info` order by `id`")});
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0);
    return out;
}

void TestHistory::layout()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->windowTitle(), QStringLiteral("История изменений"));
    QCOMPARE(form->size(), QSize(780, 468));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(form->Panel1->height(), 41);
    QCOMPARE(form->Panel2->height(), 365);
    QCOMPARE(form->Panel3->height(), 62);

    QCOMPARE(form->Label1->text(), QStringLiteral("Новые изменения!!!"));
    QCOMPARE(form->Label1->pos(), QPoint(288, 16));
    QVERIFY(form->Label1->font().bold());
    QCOMPARE(form->Label1->font().pointSize(), 12);
    QCOMPARE(form->Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(!form->Label1->isVisible());

    QCOMPARE(form->BitBtn1->text(), QStringLiteral("Закрыть"));
    QCOMPARE(form->BitBtn1->geometry(), QRect(680, 16, 83, 33));
    QVERIFY(!form->BitBtn1->icon().isNull());

    ui::DataGrid* grid = form->wwDBGrid1;
    QCOMPARE(grid->geometry(), QRect(0, 0, 780, 365));
    QCOMPARE(grid->model()->columnCount(), 2);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("История версий и обновлений"));
    QVERIFY(!grid->indicator());
    QVERIFY(!grid->verticalHeader()->isVisible());
    QVERIFY(!grid->columnLines());
    QVERIFY(!grid->rowLines());
    QVERIFY(!grid->titleFont().bold());
    QCOMPARE(grid->titleFont().pointSize(), 8);
    QCOMPARE(grid->horizontalHeader()->sectionSize(0),
             ui::DataGrid::columnWidth(13, QStringLiteral("Дата"), grid->font(), grid->titleFont()));
    QCOMPARE(grid->horizontalHeader()->sectionSize(1),
             ui::DataGrid::columnWidth(108, QStringLiteral("История версий и обновлений"), grid->font(),
                                       grid->titleFont()));
}

void TestHistory::dateText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << "2026-03-02"
                          << "02.03.2026";
    QTest::newRow("end of year") << "1999-12-31"
                                 << "31.12.1999";
    QTest::newRow("no date") << ""
                             << "";
    QTest::newRow("not a date") << "весной"
                                << "весной";
}

void TestHistory::dateText()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(TForm5::dateText(value), shown);
}

// No unread item: no window and no update (a flag that is neither "1" nor
// "0" would have become "0").
void TestHistory::noUnreadItem()
{
    QCOMPARE(server->run(QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES "
                                        "('0', '2025-01-01', 'Прочитано'), ('2', '2025-02-01', 'Иначе');")),
             QString());
    const Seen seen = startMainWindow();
    QVERIFY(!seen.shown);
    QVERIFY(main->isVisible());
    QCOMPARE(flags(), QStringList({"0", "2"}));
    QVERIFY(boxes->shown.isEmpty());
}

void TestHistory::threeUnreadAmongTwenty()
{
    QString sql = QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES ");
    QStringList values;
    for (int i = 1; i <= 20; ++i) {
        QString flag = QStringLiteral("0");
        if (i == 4 || i == 11 || i == 17)
            flag = QStringLiteral("1");
        else if (i == 6)
            flag = QStringLiteral("2");
        else if (i == 8)
            flag = QString();
        // Dates not in id order: item i is dated day (i * 7) % 28 + 1 of 2025's months.
        values << QStringLiteral("('%1', '2025-%2-%3', 'Новость %4')")
                      .arg(flag)
                      .arg((i * 5) % 12 + 1, 2, 10, QLatin1Char('0'))
                      .arg((i * 7) % 28 + 1, 2, 10, QLatin1Char('0'))
                      .arg(i);
    }
    QCOMPARE(server->run(sql + values.join(QLatin1Char(',')) + QLatin1Char(';')), QString());
    // Items 4, 11, 17 fall on 2025-09-01, 2025-08-22, 2025-02-08.

    const Seen seen = startMainWindow();
    QVERIFY(seen.shown);
    QVERIFY(seen.notice);
    QVERIFY2(!seen.mainOnScreen, "the main window was on the screen before the news were closed");
    QCOMPARE(seen.texts, QStringList({"Новость 4", "Новость 11", "Новость 17"}));
    QCOMPARE(seen.dates, QStringList({"01.09.2025", "22.08.2025", "08.02.2025"}));
    QVERIFY(boxes->shown.isEmpty());

    // After the window: every flag "0", also those that were neither; notice hidden.
    QVERIFY(main->isVisible());
    QVERIFY(!form->Label1->isVisible());
    QCOMPARE(flags(), QStringList(20, QStringLiteral("0")));

    // The next start announces nothing.
    main.reset();
    QVERIFY(!startMainWindow().shown);
}

// A failing select shows the error box, no history window, and the main
// window comes up; flags stay.
void TestHistory::failingSelectAtStart()
{
    QCOMPARE(server->run(QStringLiteral(
                 "INSERT INTO info (`new`, `date_`, `text_`) VALUES ('1', '2026-03-02', 'Новость');"
                 "RENAME TABLE info TO info_gone;")),
             QString());
    const Seen seen = startMainWindow();
    QVERIFY(!seen.shown);
    QVERIFY(main->isVisible());
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY2(boxes->shown.at(0).text.contains(QStringLiteral("info")), qPrintable(boxes->shown.at(0).text));
    QCOMPARE(server->run(QStringLiteral("RENAME TABLE info_gone TO info;")), QString());
    QCOMPARE(flags(), QStringList({"1"}));
}

// The update fails after the window was closed: error box, main window up,
// and the same items are announced at the next start.
void TestHistory::failingUpdateLeavesFlags()
{
    QCOMPARE(
        server->run(QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES "
                                   "('1', '2026-03-02', 'Новость'), ('0', '2026-01-01', 'Старая');"
                                   "CREATE TRIGGER info_refused BEFORE UPDATE ON info FOR EACH ROW "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Обновление запрещено';")),
        QString());
    const Seen seen = startMainWindow();
    QVERIFY(seen.shown);
    QCOMPARE(seen.texts, QStringList({"Новость"}));
    QVERIFY(main->isVisible());
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY2(boxes->shown.at(0).text.startsWith(QStringLiteral("Обновление запрещено")),
             qPrintable(boxes->shown.at(0).text));
    QVERIFY(!form->Label1->isVisible());
    QCOMPARE(flags(), QStringList({"1", "0"}));

    QCOMPARE(server->run(QStringLiteral("DROP TRIGGER info_refused;")), QString());
    main.reset();
    const Seen again = startMainWindow();
    QCOMPARE(again.texts, QStringList({"Новость"}));
    QCOMPARE(flags(), QStringList({"0", "0"}));
}

// All items, newest first, never the notice (also after a news check in the
// same run), and no flag changes.
void TestHistory::menuHistoryListsAllAndChangesNothing()
{
    QCOMPARE(server->run(QStringLiteral("INSERT INTO info (`new`, `date_`, `text_`) VALUES "
                                        "('0', '2025-03-14', 'Первая'), ('1', '2026-03-02', 'Непрочитанная'),"
                                        "('0', NULL, 'Без даты'), ('0', '2025-10-20', 'Средняя');")),
             QString());
    const Seen seen = menuHistory();
    QVERIFY(seen.shown);
    QVERIFY(!seen.notice);
    QCOMPARE(seen.texts, QStringList({"Непрочитанная", "Средняя", "Первая", "Без даты"}));
    QCOMPARE(seen.dates, QStringList({"02.03.2026", "20.10.2025", "14.03.2025", ""}));
    QCOMPARE(flags(), QStringList({"0", "1", "0", "0"}));
    QVERIFY(boxes->shown.isEmpty());

    // A news check, then the menu again: no notice.
    QVERIFY(startMainWindow().notice);
    QCOMPARE(flags(), QStringList({"0", "0", "0", "0"}));
    const Seen after = menuHistory();
    QVERIFY(after.shown);
    QVERIFY(!after.notice);
    QCOMPARE(after.texts.size(), 4);
}

void TestHistory::menuHistoryOnEmptyTable()
{
    const Seen seen = menuHistory();
    QVERIFY(seen.shown);
    QVERIFY(!seen.notice);
    QVERIFY(seen.texts.isEmpty());
    QVERIFY(boxes->shown.isEmpty());
}

// A failing select ends the command before the window is shown.
void TestHistory::menuHistoryFailingSelect()
{
    QCOMPARE(server->run(QStringLiteral("RENAME TABLE info TO info_gone;")), QString());
    const Seen seen = menuHistory();
    QVERIFY(!seen.shown);
    QCOMPARE(boxes->shown.size(), 1);
    QVERIFY(boxes->shown.at(0).errorBox);
    QVERIFY(!form->isVisible());
}

void TestHistory::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Закрыть") << "button";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void TestHistory::closing()
{
    QFETCH(QString, how);
    QCOMPARE(server->run(QStringLiteral(
                 "INSERT INTO info (`new`, `date_`, `text_`) VALUES ('0', '2025-03-14', 'Первая');")),
             QString());
    bool closed = false;
    QTimer::singleShot(0, form.get(), [&] {
        QVERIFY(form->isVisible());
        form->activateWindow();
        if (how == QLatin1String("button"))
            form->BitBtn1->click();
        else if (how == QLatin1String("esc"))
            QTest::keyClick(form->wwDBGrid1, Qt::Key_Escape);
        else
            form->close();
        closed = !form->isVisible();
        if (!closed)
            form->BitBtn1->click();
    });
    form->showHistory();
    QVERIFY(closed);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
