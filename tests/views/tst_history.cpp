// The change history window in-process over a real server: the news check
// at start-up under its notice, the whole history from the menu, dates as
// shown, closing, and what a failing statement leaves on the screen.
#include "NewsItems.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/ResultModel.h"
#include "support/TestServer.h"
#include "support/WhenModal.h"
#include "ui/DataGrid.h"
#include "views/TForm5.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

namespace
{

// What the history window showed while it was up.
struct Seen {
    // True only if the form was visible when the modal callback ran; it stays false when the
    // command never brought the window up, as with no unread item or a select that fails first.
    bool shown = false;
    bool notice = false;
    bool modal = false;
    // Column 0 of each grid row, in the model's order; texts holds column 1 at the same index, so
    // dates[i] and texts[i] describe one item.
    QStringList dates;
    QStringList texts;
    // The database layer's message when the command failed.
    QString failure;
};

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs initTestCase once, init and cleanup around every test function and every data
    // row, and cleanupTestCase last.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void layout();
    void dateText_data();
    void dateText();
    void noUnreadItemShowsNoWindow();
    void unreadItemsUnderTheNotice();
    void historyWithoutTheNotice();
    void historyOfAnEmptyTable();
    void failures_data();
    void failures();
    void closing_data();
    void closing();

private:
    // Runs a command of the window (the news check, the history); the window,
    // when it comes up, is looked at and closed. Returns what it showed.
    Seen whileShown(const std::function<void()>& command);
    Seen newsCheck()
    {
        return whileShown([this] { form->newsCheck(); });
    }
    Seen menuHistory()
    {
        return whileShown([this] { form->showHistory(); });
    }
    // One flag string per item, as the comparison with twenty "0"s after a news check shows.
    QStringList flags() { return newsitems::flags(*conn); }

    // The server must outlive the connection made from its settings, and the connection must
    // outlive the form that uses it; cleanupTestCase resets them in the reverse order.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
    std::unique_ptr<TForm5> form;
};

void TestHistory::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    conn = std::make_unique<store::Connection>(server->settings());
}

void TestHistory::init()
{
    // Tables are emptied before the form is built, so every case starts with no items;
    // historyOfAnEmptyTable relies on this.
    server->clearTables();
    form = std::make_unique<TForm5>(*conn);
}

void TestHistory::cleanup()
{
    // The form goes first, then dropChanged and the schema file undo whatever a case changed, such
    // as a renamed info table or a refusing trigger. run and runFile return the error text, empty
    // on success.
    form.reset();
    QCOMPARE(server->run(newsitems::dropChanged), QString());
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
}

void TestHistory::cleanupTestCase()
{
    // The connection closes before the server it talks to goes away.
    conn.reset();
    server.reset();
}

Seen TestHistory::whileShown(const std::function<void()>& command)
{
    Seen seen;
    // The callback runs while the form is up as a modal window. Clicking Закрыть at the end ends
    // the modal run, so that command can return.
    WhenModal closing(
        [&](QWidget*) {
            seen.shown = form->isVisible();
            seen.notice = form->Label1->isVisible();
            seen.modal = form->isModal();
            // The model is read while the window shows, because a later command may load different
            // rows into it.
            QAbstractItemModel* shown = form->wwDBGrid1->model();
            for (int row = 0; row < shown->rowCount(); ++row) {
                seen.dates << shown->index(row, 0).data().toString();
                seen.texts << shown->index(row, 1).data().toString();
            }
            form->BitBtn1->click();
        },
        form.get());
    // Only DbFailure is caught, so that what the callback recorded before an update failed is
    // still returned. Any other exception fails the test.
    try {
        command();
    } catch (const store::DbFailure& e) {
        seen.failure = e.message();
    }
    return seen;
}

void TestHistory::layout()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->windowTitle(), QStringLiteral("История изменений"));
    // The panels stack to the full height: 41 + 365 + 62 = 468. Equal minimum and maximum sizes
    // mean the window cannot be resized.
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
    // Shown directly rather than by a news check, the form keeps the notice hidden.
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
    // The expected widths come from the grid's own helper, fed 13 and 108 characters and both
    // fonts, so the test does not depend on font metrics.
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
    // An ISO date becomes day.month.year, for example 2026-03-02 becomes 02.03.2026. An empty
    // value stays empty, and text that is not a date passes through unchanged.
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

void TestHistory::noUnreadItemShowsNoWindow()
{
    QCOMPARE(server->run(newsitems::noneUnread), QString());
    // With nothing unread, the window never opens, so the callback never runs and seen.shown stays
    // false.
    const Seen seen = newsCheck();
    QVERIFY(!seen.shown);
    QCOMPARE(seen.failure, QString());
}

// The unread items, newest first, under the red notice; once the window is
// closed every item counts as read.
void TestHistory::unreadItemsUnderTheNotice()
{
    QCOMPARE(server->run(newsitems::twentyWithThreeUnread()), QString());
    const Seen seen = newsCheck();
    QVERIFY(seen.shown);
    QVERIFY(seen.modal);
    QVERIFY(seen.notice);
    QCOMPARE(seen.texts, QStringList({"Новость 4", "Новость 11", "Новость 17"}));
    QCOMPARE(seen.dates, QStringList({"01.09.2025", "22.08.2025", "08.02.2025"}));
    QCOMPARE(seen.failure, QString());

    // By now the callback has closed the window, and the notice has gone with it.
    QVERIFY(!form->isVisible());
    QVERIFY(!form->Label1->isVisible());
    QCOMPARE(flags(), QStringList(20, QStringLiteral("0")));
}

// All items, newest first, never the notice (also after a news check in the
// same run).
void TestHistory::historyWithoutTheNotice()
{
    QCOMPARE(server->run(newsitems::fourItems), QString());
    const Seen seen = menuHistory();
    QVERIFY(seen.shown);
    QVERIFY(seen.modal);
    QVERIFY(!seen.notice);
    QCOMPARE(seen.texts, QStringList({"Непрочитанная", "Средняя", "Первая", "Без даты"}));
    QCOMPARE(seen.dates, QStringList({"02.03.2026", "20.10.2025", "14.03.2025", ""}));

    // fourItems holds an unread item, so this check shows the notice. The next history must still
    // hide it, which proves the notice is not carried over from the earlier run.
    QVERIFY(newsCheck().notice);
    const Seen after = menuHistory();
    QVERIFY(after.shown);
    QVERIFY(!after.notice);
    QCOMPARE(after.texts.size(), 4);
}

void TestHistory::historyOfAnEmptyTable()
{
    // No rows are inserted; init left the tables empty.
    const Seen seen = menuHistory();
    QVERIFY(seen.shown);
    QVERIFY(!seen.notice);
    QVERIFY(seen.texts.isEmpty());
    QCOMPARE(seen.failure, QString());
}

// A statement that fails ends the command with the database layer's message:
// a select before the window shows, the news check's update after it was
// closed. The window and its notice are gone either way.
void TestHistory::failures_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("newsCheck");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("message");
    // Each row gives the statement that breaks the table, whether to run the news check or the
    // history, whether the window should have appeared, and text the failure message must contain.
    QTest::newRow("news check, select") << newsitems::unreadTableGone << true << false << "info";
    QTest::newRow("news check, update") << newsitems::updateRefused << true << true << "Обновление запрещено";
    QTest::newRow("history, select") << QStringLiteral("RENAME TABLE info TO info_gone;") << false << false
                                     << "info";
}

void TestHistory::failures()
{
    QFETCH(QString, items);
    QFETCH(bool, newsCheck);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    QCOMPARE(server->run(items), QString());
    // this-> is needed because the fetched bool newsCheck hides the member function of the same
    // name.
    const Seen seen = newsCheck ? this->newsCheck() : menuHistory();
    QCOMPARE(seen.shown, shown);
    // The message is only checked to contain the text, since the database layer adds more;
    // QVERIFY2 prints the whole message when it fails.
    QVERIFY2(seen.failure.contains(message), qPrintable(seen.failure));
    QVERIFY(!form->isVisible());
    QVERIFY(!form->Label1->isVisible());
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
    // One item, so the history window has a row to show.
    QCOMPARE(server->run(QStringLiteral(
                 "INSERT INTO info (`new`, `date_`, `text_`) VALUES ('0', '2025-03-14', 'Первая');")),
             QString());
    bool closed = false;
    WhenModal closing(
        [&](QWidget*) {
            form->activateWindow();
            if (how == QLatin1String("button"))
                form->BitBtn1->click();
            else if (how == QLatin1String("esc"))
                QTest::keyClick(form->wwDBGrid1, Qt::Key_Escape);
            else
                form->close();
            // This is checked inside the callback, before showHistory returns, so it proves that
            // the chosen way of closing itself hid the window.
            closed = !form->isVisible();
        },
        form.get());
    form->showHistory();
    // acted() shows the callback ran at all; without this check, a window that never appeared
    // would leave closed false for the wrong reason.
    QVERIFY(closing.acted());
    QVERIFY(closed);
}

// QTEST_MAIN creates a full QApplication, which the widgets under test need.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
