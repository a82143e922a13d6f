// Every window of the program as a user of any desktop program meets it, on
// a real X server (Xvfb) with real keys through XTEST: what a screen reader
// reads of it, Enter and Space on a focused button, Esc, Delete in the
// selected list, printing from the preview with the keyboard alone, the
// window inside the screen, no scroll bar where the text fits. The suite runs
// on a 1280 x 1024 screen and again on a 1024 x 600 one.
#include "app/Windows.h"
#include "checker/TForm2.h"
#include "exchange/TForm6.h"
#include "exchange/TForm7.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "support/AccessibleWalk.h"
#include "support/RealInput.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "support/WhenModal.h"
#include "ui/CellHint.h"
#include "ui/DataGrid.h"
#include "ui/IncrementalSearch.h"
#include "ui/MessageBoxes.h"
#include "ui/Russian.h"
#include "ui/core/Termination.h"
#include "views/TAboutBox.h"
#include "views/TForm4.h"
#include "views/TForm5.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include <X11/keysym.h>

namespace
{

const QString longEffect =
    QStringLiteral("Угнетение метаболизма варфарина: повышение МНО, риск кровотечений. Контроль МНО в "
                   "начале курса и после отмены кларитромицина; при необходимости снизить дозу варфарина.");

const char* fixture = R"SQL(
INSERT INTO vzaumod VALUES
 (1, 'Варфарин', 'Кларитромицин', '%1', ''),
 (2, 'Дигоксин', 'Амиодарон', 'Брадикардия', ''),
 (3, 'Варфарин', '', 'Контроль МНО', '*');
INSERT INTO info VALUES
 (1, '0', '2026-03-02', 'Таблица взаимодействий обновлена.'),
 (2, '0', '2026-02-01', 'Первая версия.');
)SQL";

QRect available(const QWidget* window)
{
    return window->screen()->availableGeometry();
}

} // namespace

class TestWindowsX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void screenReaderNames_data();
    void screenReaderNames();
    void listsAndGridsGiveTheirTexts();
    void enterAndSpacePressTheFocusedButton_data();
    void enterAndSpacePressTheFocusedButton();
    void escape_data();
    void escape();
    void deleteRemovesTheHighlightedName();
    void previewPrintsFromTheKeyboard_data();
    void previewPrintsFromTheKeyboard();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
    void noScrollBarWhereTheTextFits();

private:
    // Opens a window the way the program does (a modal one through its
    // command), makes it the active window under the mouse pointer, acts on
    // it, and makes sure it is closed afterwards.
    void open(const QString& window, const std::function<void(QWidget*)>& act);
    void activate(QWidget* window);
    void windows_data();

    RealInput m_input;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<store::Connection> m_conn;
    store::TableNames m_names;
    std::unique_ptr<store::Query> m_remote;
    std::unique_ptr<store::Table> m_table;
    std::unique_ptr<RecordingMessages> m_boxes;
    std::unique_ptr<ui::Termination> m_termination;
    app::MainWindowCommands m_commands;
    std::unique_ptr<TForm2> m_main;
    std::unique_ptr<TAboutBox> m_about;
    std::unique_ptr<TForm4> m_browser;
    std::unique_ptr<TForm5> m_history;
    std::unique_ptr<TForm6> m_feedback;
    std::unique_ptr<TForm7> m_progress;
    int m_ended = 0;
};

void TestWindowsX11::initTestCase()
{
    if (!m_input.unavailable().isEmpty())
        QSKIP(qPrintable(m_input.unavailable()));
    // Russian as the program is, Qt's own dialogs included.
    QVERIFY(ui::useRussian());
    m_server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*m_server);
    QCOMPARE(m_server->run(QString::fromUtf8(fixture).arg(longEffect)), QString());
    m_conn = std::make_unique<store::Connection>(m_server->settings());
    m_remote = std::make_unique<store::Query>(*m_conn);
    m_table = std::make_unique<store::Table>(*m_conn, store::vzaumod::appendTable());
}

void TestWindowsX11::init()
{
    m_boxes = std::make_unique<RecordingMessages>();
    m_termination = std::make_unique<ui::Termination>();
    m_ended = 0;
    m_main = std::make_unique<TForm2>(*m_conn, m_names, *m_boxes, m_commands, *m_termination);
    m_termination->setAction([this] { ++m_ended; });
    TForm2* parent = m_main.get();
    m_about = std::make_unique<TAboutBox>(parent);
    m_browser = std::make_unique<TForm4>(*m_conn, m_names, *m_boxes, parent);
    m_history = std::make_unique<TForm5>(*m_conn, parent);
    m_feedback = std::make_unique<TForm6>(*m_conn, *m_remote, *m_boxes, parent);
    m_progress = std::make_unique<TForm7>(*m_conn, *m_remote, *m_table, *m_boxes, parent);
    m_commands.setTargets(
        {m_about.get(), m_browser.get(), m_history.get(), m_feedback.get(), m_progress.get()});
    m_main->openCompletionData();
    m_main->ListBox2->addItems({QStringLiteral("Варфарин"), QStringLiteral("Кларитромицин")});
    m_main->BitBtn4Click();
    QCOMPARE(m_main->ListBox1->count(), 3);
    m_main->show();
    activate(m_main.get());
}

void TestWindowsX11::cleanup()
{
    m_commands.setTargets({});
    m_progress.reset();
    m_feedback.reset();
    m_history.reset();
    m_browser.reset();
    m_about.reset();
    m_main.reset();
    m_termination.reset();
    m_boxes.reset();
}

void TestWindowsX11::cleanupTestCase()
{
    m_table.reset();
    m_remote.reset();
    m_conn.reset();
    m_server.reset();
}

void TestWindowsX11::activate(QWidget* window)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // No window manager: keys go to the window with the input focus, or to
    // the one under the pointer.
    m_input.moveTo(window->frameGeometry().topLeft() + QPoint(4, 4));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestWindowsX11::open(const QString& window, const std::function<void(QWidget*)>& act)
{
    const auto acting = [this, &act](QWidget* shown) {
        activate(shown);
        if (!QTest::currentTestFailed())
            act(shown);
    };
    if (window == QLatin1String("main")) {
        acting(m_main.get());
    } else if (window == QLatin1String("progress")) {
        m_progress->show();
        acting(m_progress.get());
        m_progress->hide();
    } else {
        WhenModal closing(acting);
        if (window == QLatin1String("about"))
            m_main->N4Click();
        else if (window == QLatin1String("browser"))
            m_main->N2Click();
        else if (window == QLatin1String("history"))
            m_main->N5Click();
        else if (window == QLatin1String("feedback"))
            m_main->N7Click();
        else if (window == QLatin1String("preview"))
            m_main->BitBtn6Click();
        else if (window == QLatin1String("message box"))
            ui::MessageBoxes().message(ui::MsgKind::Confirmation, QStringLiteral("У вас подключен интернет?"),
                                       ui::MsgButtons::YesNo);
        QVERIFY(closing.acted());
    }
}

void TestWindowsX11::windows_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window :
         {"main", "about", "browser", "history", "feedback", "progress", "preview", "message box"})
        QTest::newRow(window) << window;
}

void TestWindowsX11::screenReaderNames_data()
{
    windows_data();
}

// Every control a user can focus has a name a screen reader reads: the
// caption beside it, or what it is.
void TestWindowsX11::screenReaderNames()
{
    QFETCH(QString, window);
    QStringList unnamed;
    open(window, [&](QWidget* shown) { unnamed = accessible::unnamedFocusable(shown); });
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

// The names of the controls the window's caption does not give, and what
// the lists and grids read out: every line and cell whole, also where it is
// cut on the screen; and the hint of a cut line.
void TestWindowsX11::listsAndGridsGiveTheirTexts()
{
    QCOMPARE(accessible::nameOf(m_main->wwIncrementalSearch1),
             QStringLiteral("Строка поиска препарата в базе (по МНН)"));
    QCOMPARE(accessible::nameOf(m_main->ListBox2), QStringLiteral("Список добавленных препаратов"));
    QCOMPARE(accessible::nameOf(m_main->ListBox1), QStringLiteral("Результат взаимодействия"));
    QCOMPARE(accessible::itemTexts(m_main->ListBox2),
             QStringList({QStringLiteral("Варфарин"), QStringLiteral("Кларитромицин")}));
    const QStringList lines = accessible::itemTexts(m_main->ListBox1);
    QCOMPARE(lines, m_main->resultLines());
    QVERIFY(lines.first().endsWith(longEffect));
    QCOMPARE(accessible::nameOf(m_feedback->Edit1), QStringLiteral("Укажите свои данные (город, больница)"));
    QCOMPARE(accessible::nameOf(m_feedback->ComboBox1),
             QStringLiteral("Врачебная специальность (если ее нет, то укажите самостоятельно)"));
    QCOMPARE(accessible::nameOf(m_feedback->Memo1), QStringLiteral("Текст сообщения"));
    QCOMPARE(accessible::nameOf(m_about->ProgramIcon), QStringLiteral("Значок программы Selvarin"));

    open(QStringLiteral("browser"), [&](QWidget*) {
        QCOMPARE(accessible::nameOf(m_browser->wwIncrementalSearch1), QStringLiteral("Поиск"));
        const QStringList rows = accessible::itemTexts(m_browser->wwDBGrid1);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first(),
                 QStringLiteral("Варфарин | Кларитромицин | ") + longEffect + QStringLiteral(" | "));
    });
    open(QStringLiteral("history"), [&](QWidget*) {
        QCOMPARE(accessible::itemTexts(m_history->wwDBGrid1),
                 QStringList({QStringLiteral("02.03.2026 | Таблица взаимодействий обновлена."),
                              QStringLiteral("01.02.2026 | Первая версия.")}));
    });

    // The hint of a cut line, shown from the keyboard, names itself and reads whole.
    open(QStringLiteral("main"), [&](QWidget*) {
        m_main->ListBox1->setFocus(Qt::TabFocusReason);
        m_main->ListBox1->setCurrentRow(0);
        m_input.key(XK_F2);
        QTRY_VERIFY(ui::shownCellHint(m_main->ListBox1));
        ui::CellHintWindow* hint = ui::shownCellHint(m_main->ListBox1);
        QCOMPARE(accessible::nameOf(hint), QStringLiteral("Весь текст"));
        QCOMPARE(hint->toPlainText(), lines.first());
        m_input.key(XK_Escape);
        QTRY_VERIFY(!hint->isVisible());
    });
}

void TestWindowsX11::enterAndSpacePressTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("closes");

    struct Row {
        const char* window;
        const char* button;
        bool closes;
    };
    const Row rows[] = {
        {"main", "BitBtn1", false},    {"main", "BitBtn2", false},     {"main", "BitBtn3", false},
        {"main", "BitBtn4", false},    {"main", "BitBtn5", false},     {"about", "OKButton", true},
        {"browser", "BitBtn1", true},  {"history", "BitBtn1", true},   {"feedback", "BitBtn1", true},
        {"feedback", "BitBtn2", true}, {"progress", "BitBtn1", false}, {"message box", "No", true},
        {"message box", "Yes", true},
    };
    for (const Row& row : rows)
        for (const char* key : {"Enter", "Space"})
            QTest::addRow("%s %s, %s", row.window, row.button, key) << row.window << row.button << row.closes;
}

// Enter presses a focused button as Space does, in every window, whatever
// the window's default button.
void TestWindowsX11::enterAndSpacePressTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(bool, closes);
    const bool enter = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("Enter"));
    int clicks = -1;
    bool stillOpen = true;
    open(window, [&](QWidget* shown) {
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : shown->findChildren<QAbstractButton*>()) {
            if (b->window() == shown &&
                (b->objectName() == button || b->text().remove(QLatin1Char('&')) == button))
                target = b;
        }
        QVERIFY2(target, qPrintable(button));
        QSignalSpy clicked(target, &QAbstractButton::clicked);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        m_input.key(enter ? XK_Return : XK_space);
        QTRY_COMPARE(clicked.count(), 1);
        clicks = clicked.count();
        QTest::qWait(50);
        stillOpen = shown->isVisible();
    });
    QCOMPARE(clicks, 1);
    QCOMPARE(!stillOpen, closes);
    if (window == QLatin1String("main") && button == QLatin1String("BitBtn5"))
        QCOMPARE(m_ended, 1);
}

void TestWindowsX11::escape_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("closes");
    QTest::newRow("main") << "main" << false;
    QTest::newRow("about: no cancel button") << "about" << false;
    QTest::newRow("browser: no cancel button") << "browser" << false;
    QTest::newRow("history: Закрыть is its cancel button") << "history" << true;
    QTest::newRow("feedback: Выйти is its cancel button") << "feedback" << true;
    QTest::newRow("progress") << "progress" << false;
    QTest::newRow("preview") << "preview" << true;
    QTest::newRow("message box: answers No") << "message box" << true;
}

void TestWindowsX11::escape()
{
    QFETCH(QString, window);
    QFETCH(bool, closes);
    bool stillOpen = true;
    open(window, [&](QWidget* shown) {
        m_input.key(XK_Escape);
        if (closes)
            QTRY_VERIFY(!shown->isVisible());
        QTest::qWait(200);
        stillOpen = shown->isVisible();
    });
    QCOMPARE(!stillOpen, closes);
    QCOMPARE(m_ended, 0);
}

// Delete in the selected list removes the highlighted name, as "Удалить из
// списка" does; with nothing highlighted it does nothing.
void TestWindowsX11::deleteRemovesTheHighlightedName()
{
    QListWidget* list = m_main->ListBox2;
    list->addItem(QStringLiteral("Дигоксин"));
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    m_input.key(XK_Home);
    m_input.key(XK_Down);
    QTRY_COMPARE(list->currentRow(), 1);
    QTRY_VERIFY(list->currentItem()->isSelected());
    m_input.key(XK_Delete);
    QTRY_COMPARE(m_main->selectedNames(),
                 QStringList({QStringLiteral("Варфарин"), QStringLiteral("Дигоксин")}));
    // Nothing highlighted now: Delete again removes nothing.
    m_input.key(XK_Delete);
    QTest::qWait(200);
    QCOMPARE(m_main->selectedNames().size(), 2);
    // Delete in the search box deletes text, not names.
    m_main->wwIncrementalSearch1->setFocus(Qt::TabFocusReason);
    m_main->wwIncrementalSearch1->setText(QStringLiteral("ab"));
    m_main->wwIncrementalSearch1->setCursorPosition(0);
    m_input.key(XK_Delete);
    QTRY_COMPARE(m_main->wwIncrementalSearch1->text(), QStringLiteral("b"));
    QCOMPARE(m_main->selectedNames().size(), 2);
}

void TestWindowsX11::previewPrintsFromTheKeyboard_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+P") << "ctrl+p";
    QTest::newRow("Tab to Печать, Enter") << "enter";
    QTest::newRow("Tab to Печать, Space") << "space";
}

// The preview prints without the mouse: "Печать" is the first control Tab
// reaches from the pages and always shows on the tool bar; Ctrl+P prints too.
// Printing opens the print dialog.
void TestWindowsX11::previewPrintsFromTheKeyboard()
{
    QFETCH(QString, how);
    QString dialogTitle;
    bool printShows = false;
    open(QStringLiteral("preview"), [&](QWidget* shown) {
        auto* toolbar = shown->findChild<QToolBar*>();
        QVERIFY(toolbar);
        QAction* print = toolbar->actions().first();
        QCOMPARE(print->text(), QStringLiteral("Печать"));
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(print));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        // Wholly on the tool bar, not behind its "››".
        printShows = toolbar->rect().contains(button->geometry()) &&
                     shown->rect().contains(QRect(button->mapTo(shown, QPoint()), button->size()));

        auto* pages = shown->findChild<QPrintPreviewWidget*>();
        QVERIFY(pages);
        QTRY_VERIFY(pages->pageCount() > 0);
        // The print dialog comes up over the preview, in a loop of its own:
        // read and closed from there.
        QTimer printDialog;
        printDialog.setInterval(5);
        connect(&printDialog, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != shown && modal->isVisible()) {
                printDialog.stop();
                dialogTitle = modal->windowTitle();
                WhenModal::close(modal);
            }
        });
        printDialog.start();
        if (how == QLatin1String("ctrl+p")) {
            m_input.key(XK_p, {XK_Control_L});
        } else {
            // The pages hold the focus once the preview is shown; under load
            // the window system's focus may come a little after the window.
            const auto onPages = [pages] {
                QWidget* start = QApplication::focusWidget();
                return start && (start == pages || pages->isAncestorOf(start));
            };
            QTRY_VERIFY2(
                onPages(),
                qPrintable(QStringLiteral("focus on %1")
                               .arg(QApplication::focusWidget()
                                        ? QString::fromLatin1(
                                              QApplication::focusWidget()->metaObject()->className()) +
                                              QLatin1Char(' ') + QApplication::focusWidget()->objectName()
                                        : QStringLiteral("nothing"))));
            m_input.key(XK_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
            m_input.key(how == QLatin1String("enter") ? XK_Return : XK_space);
        }
        QTRY_VERIFY(!dialogTitle.isEmpty());
        QTRY_COMPARE(QApplication::activeModalWidget(), shown);
    });
    QVERIFY(printShows);
    QCOMPARE(dialogTitle, QStringLiteral("Печать"));
}

void TestWindowsX11::windowsFitTheScreen_data()
{
    windows_data();
}

// Every window lies inside the screen's available area, frame included. Where
// it fits, it stands as laid out: its size, centred on the screen the first
// time it is shown.
void TestWindowsX11::windowsFitTheScreen()
{
    QFETCH(QString, window);
    const QMap<QString, QSize> laidOut = {
        {QStringLiteral("main"), QSize(679, 612)},     {QStringLiteral("about"), QSize(329, 274)},
        {QStringLiteral("browser"), QSize(823, 471)},  {QStringLiteral("history"), QSize(780, 468)},
        {QStringLiteral("feedback"), QSize(693, 295)}, {QStringLiteral("progress"), QSize(606, 131)},
    };
    QRect frame;
    QRect area;
    QSize size;
    open(window, [&](QWidget* shown) {
        frame = shown->frameGeometry();
        area = available(shown);
        size = shown->size();
    });
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(area.width())
                                                  .arg(area.height())));
    if (!laidOut.contains(window))
        return;
    const QSize wanted = laidOut.value(window);
    const QSize frameExtra = frame.size() - size;
    if (area.width() >= wanted.width() + frameExtra.width() &&
        area.height() >= wanted.height() + frameExtra.height()) {
        QCOMPARE(size, wanted);
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
    } else {
        // Too tall for the screen (the main window on 1024 x 600): at the top,
        // as high as the screen, as wide as laid out.
        QCOMPARE(window, QStringLiteral("main"));
        QCOMPARE(frame.top(), area.top());
        QCOMPARE(frame.height(), area.height());
        QCOMPARE(size.width(), wanted.width());
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
    }
}

// The change history shows no horizontal scroll bar while its columns fit
// the grid; widened past it, the grid scrolls.
void TestWindowsX11::noScrollBarWhereTheTextFits()
{
    bool barWhenFits = true;
    bool barWhenWide = false;
    open(QStringLiteral("history"), [&](QWidget*) {
        ui::DataGrid* grid = m_history->wwDBGrid1;
        QTest::qWait(100);
        barWhenFits = grid->horizontalScrollBar()->isVisible();
        grid->horizontalHeader()->resizeSection(1, grid->viewport()->width() + 50);
        QTRY_VERIFY(grid->horizontalScrollBar()->isVisible());
        barWhenWide = true;
    });
    QVERIFY(!barWhenFits);
    QVERIFY(barWhenWide);
}

QTEST_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
