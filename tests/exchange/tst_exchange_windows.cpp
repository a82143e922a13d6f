// The feedback window and the synchronisation progress window in-process,
// with the program's message boxes answered by the test, over the local
// server and a stand-in for the project's server.
#include "Rows.h"
#include "app/Windows.h"
#include "checker/TForm2.h"
#include "exchange/TForm6.h"
#include "exchange/TForm7.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "support/ProjectServer.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "support/WhenModal.h"
#include "ui/core/Termination.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace
{
// Expected text of the information box that follows the send question when it is answered no;
// sendStoresClearsAndCloses requires it as the second recorded box, with the caption
// "Information".
const QString saved =
    QStringLiteral("Сообщение сохранено! При синхронизации с интернетом, оно будет отправлено");
// Expected text of the first box after "Послать", shown with the caption "Warning"; the comparison
// is exact, so the string must stay exactly as the window produces it.
const QString question = QStringLiteral("Собщение отправить сейчас (или при обновлении) ?");

} // namespace

// Qt Test calls initTestCase once, then init, the test slot and cleanup around each slot, and
// cleanupTestCase at the end; servers and connections live for the whole run, while the message
// recorder and both windows are rebuilt for every slot.
class TestExchangeWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void feedbackLayout();
    void feedbackKeyboard();
    void feedbackGrowsOnlyTheMiddleStrip();
    void exitKeepsInputs_data();
    void exitKeepsInputs();
    void sendStoresClearsAndCloses();
    void failingStoreKeepsWindowAndInputs();
    void unsendableTextKeepsWindowAndInputs();
    void tooLongInputKeepsWindowAndInputs();
    void progressLayout();
    void progressIgnoresCloseButtonAndEsc();
    void progressNeverSetBack();
    void menuCommands();

private:
    // Servers, connections, the remote query and the table are made once in initTestCase; the
    // recorder and the forms below are remade in init, so queued answers and recorded boxes never
    // carry over between slots.
    std::unique_ptr<TestServer> local;
    std::unique_ptr<ProjectServer> project;
    std::unique_ptr<store::Connection> localConn;
    std::unique_ptr<store::Connection> remoteConn;
    std::unique_ptr<store::Query> remoteQuery;
    std::unique_ptr<store::Table> table;
    std::unique_ptr<RecordingMessages> boxes;
    std::unique_ptr<TForm6> form6;
    std::unique_ptr<TForm7> form7;
};

void TestExchangeWindows::initTestCase()
{
    local = std::make_unique<TestServer>();
    REQUIRE_SERVER(*local);
    project = std::make_unique<ProjectServer>();
    REQUIRE_SERVER(*project);
    localConn = std::make_unique<store::Connection>(local->settings());
    remoteConn = std::make_unique<store::Connection>(project->settings());
    remoteQuery = std::make_unique<store::Query>(*remoteConn);
    // The table on the local connection is the one TForm7 is built with in init.
    table = std::make_unique<store::Table>(*localConn, store::vzaumod::appendTable());
}

void TestExchangeWindows::init()
{
    // Both servers are emptied before every slot, so the mail count starts at zero and each
    // synchronisation pulls only the rows that slot inserts.
    local->clearTables();
    project->clearTables();
    boxes = std::make_unique<RecordingMessages>();
    // Both windows are built on the fresh recorder, so every box they show lands in boxes->shown
    // and takes its answer from boxes->answers.
    form6 = std::make_unique<TForm6>(*localConn, *remoteQuery, *boxes);
    form7 = std::make_unique<TForm7>(*localConn, *remoteQuery, *table, *boxes);
}

void TestExchangeWindows::cleanup()
{
    // Teardown runs in reverse order of creation: the forms go before the recorder they were built
    // with.
    form7.reset();
    form6.reset();
    boxes.reset();
}

void TestExchangeWindows::cleanupTestCase()
{
    // Again the reverse of initTestCase: table and query before the connections, connections
    // before the servers whose settings they use.
    table.reset();
    remoteQuery.reset();
    remoteConn.reset();
    localConn.reset();
    project.reset();
    local.reset();
}

void TestExchangeWindows::feedbackLayout()
{
    TForm6& f = *form6;
    QCOMPARE(f.windowTitle(), QStringLiteral("Пожелания, замечания, коментарии..."));
    QVERIFY(f.windowFlags() & Qt::WindowMinMaxButtonsHint);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The three panels stack without gaps: 41 + 192 + 62 = 295, the window height.
    QCOMPARE(f.size(), QSize(693, 295));
    QCOMPARE(f.Panel2->geometry(), QRect(0, 0, 693, 41));
    QCOMPARE(f.Panel3->geometry(), QRect(0, 41, 693, 192));
    QCOMPARE(f.Panel1->geometry(), QRect(0, 233, 693, 62));

    QCOMPARE(f.Edit1->geometry(), QRect(224, 8, 457, 21));
    QCOMPARE(f.ComboBox1->geometry(), QRect(224, 48, 457, 21));
    QCOMPARE(f.Memo1->geometry(), QRect(224, 88, 457, 97));
    QCOMPARE(f.BitBtn2->geometry(), QRect(464, 16, 89, 33));
    QCOMPARE(f.BitBtn1->geometry(), QRect(576, 16, 89, 33));
    QCOMPARE(f.BitBtn2->text(), QStringLiteral("Послать"));
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("Выйти"));
    QCOMPARE(f.BitBtn2->iconSize(), QSize(20, 20));
    QVERIFY(!f.BitBtn2->icon().isNull());
    QVERIFY(!f.BitBtn1->icon().isNull());

    const QList<QLabel*> labels{f.Label1, f.Label2, f.Label3};
    QCOMPARE(f.Label1->text(), QStringLiteral("Укажите свои данные (город, больница):"));
    QCOMPARE(f.Label2->text(),
             QStringLiteral("Врачебная специальность (если ее нет, \nто укажите самостоятельно):"));
    QCOMPARE(f.Label3->text(), QStringLiteral("Текст сообщения:"));
    for (QLabel* l : labels) {
        // Every label ends at x 213 (right() + 1 = 214), leaving 10 pixels before the edits, which
        // start at 224.
        QCOMPARE(l->geometry().right() + 1, 214);
        QVERIFY(l->alignment() & Qt::AlignRight);
        // The whole text is readable: no line is wider than the label.
        for (const QString& line : l->text().split(QLatin1Char('\n')))
            QVERIFY(l->fontMetrics().horizontalAdvance(line) <= 214);
    }

    QStringList choices;
    for (int i = 0; i < f.ComboBox1->count(); ++i)
        choices << f.ComboBox1->itemText(i);
    QCOMPARE(choices, (QStringList{"терапевт", "хирург", "педиатр", "клинический фармаколог", "ВОП",
                                   "кардиолог", "невролог", "инфекционист", "гастроэнтеролог", "нефролог"}));
    // No speciality is preselected: index -1 with empty text.
    QCOMPARE(f.ComboBox1->currentIndex(), -1);
    QCOMPARE(f.ComboBox1->currentText(), QString());
    QVERIFY(f.ComboBox1->isEditable());
    QCOMPARE(f.ComboBox1->maxVisibleItems(), 15);
    QCOMPARE(f.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestExchangeWindows::feedbackKeyboard()
{
    TForm6& f = *form6;
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // The window opens with focus on "Выйти".
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.BitBtn1));
    QList<QWidget*> chain{QApplication::focusWidget()};
    // Five Tab presses must visit the four other inputs and then wrap back to "Выйти", giving the
    // six-entry chain below.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        // The speciality box takes the focus in its edit field.
        chain << (qobject_cast<QComboBox*>(w->parentWidget()) ? w->parentWidget() : w);
    }
    QCOMPARE(chain, (QList<QWidget*>{f.BitBtn1, f.BitBtn2, f.Edit1, f.Memo1, f.ComboBox1, f.BitBtn1}));

    // Enter in the memo starts a new line; typed text keeps its speciality.
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, QStringLiteral("one"));
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    QTest::keyClicks(f.Memo1, QStringLiteral("two"));
    // memoText() returns the line break typed with Return as CR LF.
    QCOMPARE(f.memoText(), QStringLiteral("one\r\ntwo"));
    QVERIFY(f.isVisible());
    f.ComboBox1->setFocus();
    QTest::keyClicks(f.ComboBox1, QStringLiteral("ftiziatr"));
    QTest::keyClick(f.ComboBox1, Qt::Key_Return);
    QCOMPARE(f.ComboBox1->count(), 10); // typed text is not added to the choices
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("ftiziatr"));
    QVERIFY(f.isVisible());
    // Neither Return press sent the message or showed a box.
    QVERIFY(boxes->shown.isEmpty());
}

void TestExchangeWindows::feedbackGrowsOnlyTheMiddleStrip()
{
    TForm6& f = *form6;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.resize(900, 500);
    // QTRY_COMPARE retries until the relayout after resize has happened; the middle panel takes
    // all the extra height: 500 - 41 - 62 = 397.
    QTRY_COMPARE(f.Panel3->height(), 500 - 41 - 62);
    QCOMPARE(f.Panel2->height(), 41);
    QCOMPARE(f.Panel1->geometry(), QRect(0, 500 - 62, 900, 62));
    // Memo and buttons keep their designed geometry; only the panel around them grows.
    QCOMPARE(f.Memo1->geometry(), QRect(224, 88, 457, 97));
    QCOMPARE(f.BitBtn1->geometry(), QRect(576, 16, 89, 33));
}

void TestExchangeWindows::exitKeepsInputs_data()
{
    // how selects the way the window is closed: 0 clicks "Выйти", 1 presses Esc, 2 closes the
    // window.
    QTest::addColumn<int>("how");
    QTest::newRow("Выйти") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void TestExchangeWindows::exitKeepsInputs()
{
    QFETCH(int, how);
    TForm6& f = *form6;
    bool closed = false;
    // The callback fills the inputs and closes the window while exec() is running; acted()
    // afterwards proves it ran, and closed records that closing took effect at once.
    WhenModal closing(
        [&f, how, &closed](QWidget*) {
            f.Edit1->setText(QStringLiteral("Тверь"));
            f.ComboBox1->setEditText(QStringLiteral("хирург"));
            f.Memo1->setPlainText(QStringLiteral("Текст"));
            if (how == 0)
                f.BitBtn1->click();
            else if (how == 1)
                QTest::keyClick(&f, Qt::Key_Escape);
            else
                f.close();
            closed = !f.isVisible();
        },
        &f);
    f.exec();
    QVERIFY(closing.acted());
    QVERIFY(closed);
    QVERIFY(!f.isVisible());
    QVERIFY(boxes->shown.isEmpty());
    // Closing without sending stores nothing.
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    // The typed inputs survive closing, so a reopened window still shows them.
    QCOMPARE(f.Edit1->text(), QStringLiteral("Тверь"));
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("хирург"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("Текст"));
}

void TestExchangeWindows::sendStoresClearsAndCloses()
{
    TForm6& f = *form6;
    // The single queued answer declines the send question, which leads to the "saved" information
    // box.
    boxes->answers << false;
    bool closed = false;
    WhenModal sending(
        [&f, &closed](QWidget*) {
            f.Edit1->setText(QStringLiteral("Тверь, ЦРБ \"№2\""));
            // Index 3 of the fixed list is "клинический фармаколог", the value expected in the
            // stored row.
            f.ComboBox1->setCurrentIndex(3);
            f.Memo1->setPlainText(QStringLiteral("Строка 1\nСтрока 2"));
            f.BitBtn2->click();
            closed = !f.isVisible();
        },
        &f);
    f.exec();
    QVERIFY(sending.acted());
    QVERIFY(closed);
    QVERIFY(!f.isVisible());
    QCOMPARE(boxes->texts(), (QStringList{question, saved}));
    QCOMPARE(boxes->shown.at(0).caption, QStringLiteral("Warning"));
    QCOMPARE(boxes->shown.at(1).caption, QStringLiteral("Information"));
    // One row is stored with the inputs as typed, the memo's line break turned into CR LF.
    QCOMPARE(
        rowsOf(*localConn, QStringLiteral("select gorod, special, text_ from `mail`")),
        (QList<QStringList>{{QStringLiteral("Тверь, ЦРБ \"№2\""), QStringLiteral("клинический фармаколог"),
                             QStringLiteral("Строка 1\r\nСтрока 2")}}));
    // After storing, the inputs are emptied, while the ten choices stay.
    QCOMPARE(f.Edit1->text(), QString());
    QCOMPARE(f.ComboBox1->currentText(), QString());
    QCOMPARE(f.ComboBox1->count(), 10);
    QCOMPARE(f.Memo1->toPlainText(), QString());
}

void TestExchangeWindows::failingStoreKeepsWindowAndInputs()
{
    // The local settings are pointed at a port from TestServer::freePort, so storing the message
    // through this connection fails.
    store::ConnectionSettings gone = local->settings();
    gone.port = TestServer::freePort();
    store::Connection deadLocal(gone);
    TForm6 f(deadLocal, *remoteQuery, *boxes);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Edit1->setText(QStringLiteral("Тверь"));
    f.Memo1->setPlainText(QStringLiteral("Текст"));
    f.BitBtn2->click();
    QCOMPARE(boxes->shown.size(), 1);
    // The failure is shown as an error box with the window's own message text, not the database
    // layer's.
    QVERIFY(boxes->shown.at(0).errorBox);
    // In Russian: the database layer's English stays in the log.
    QCOMPARE(boxes->shown.at(0).text, exchange::Feedback::storeFailureMessage());
    // A failed store keeps the window open with everything the user typed.
    QVERIFY(f.isVisible());
    QCOMPARE(f.Edit1->text(), QStringLiteral("Тверь"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("Текст"));
}

void TestExchangeWindows::unsendableTextKeepsWindowAndInputs()
{
    TForm6& f = *form6;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // "ö" and the emoji cannot be written in Windows-1251; the refusal names each such character
    // with its code point, in the order they appear.
    f.Edit1->setText(QStringLiteral("Köln"));
    f.ComboBox1->setEditText(QStringLiteral("хирург"));
    f.Memo1->setPlainText(QStringLiteral("Спасибо 😀"));
    f.BitBtn2->click();
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown.at(0).caption, QStringLiteral("Warning"));
    QCOMPARE(boxes->shown.at(0).buttons, ui::MsgButtons::Ok);
    QCOMPARE(
        boxes->shown.at(0).text,
        QStringLiteral("Сообщение не сохранено: в нём есть знаки, которых нет в кодировке Windows-1251, и "
                       "передать их разработчикам нельзя: «ö» (U+00F6), «😀» (U+1F600). Замените или удалите "
                       "их и нажмите «Послать» ещё раз."));
    QVERIFY(f.isVisible());
    QCOMPARE(f.Edit1->text(), QStringLiteral("Köln"));
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("хирург"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("Спасибо 😀"));
    // Nothing is stored while an unencodable character remains.
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);

    // Edited, it is stored as ever.
    boxes->answers << false;
    f.Edit1->setText(QStringLiteral("Koeln"));
    f.Memo1->setPlainText(QStringLiteral("Спасибо :-)"));
    f.BitBtn2->click();
    QVERIFY(!f.isVisible());
    QCOMPARE(rowsOf(*localConn, QStringLiteral("select gorod, text_ from `mail`")),
             (QList<QStringList>{{QStringLiteral("Koeln"), QStringLiteral("Спасибо :-)")}}));
}

void TestExchangeWindows::tooLongInputKeepsWindowAndInputs()
{
    TForm6& f = *form6;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // 300 characters against a limit of 255, so the message asks to shorten by 300 - 255 = 45.
    const QString city = QString(300, QChar(0x0433));
    f.Edit1->setText(city);
    f.ComboBox1->setEditText(QStringLiteral("хирург"));
    f.Memo1->setPlainText(QStringLiteral("Первая\nВторая"));
    f.BitBtn2->click();
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown.at(0).caption, QStringLiteral("Warning"));
    QCOMPARE(
        boxes->shown.at(0).text,
        QStringLiteral(
            "Сообщение не сохранено: текст не помещается.\nПоле «Укажите свои данные (город, больница)»: 300 "
            "знаков, а помещается не больше 255 — сократите на 45.\nИсправьте и нажмите «Послать» "
            "ещё раз."));
    QVERIFY(f.isVisible());
    QCOMPARE(f.Edit1->text(), city);
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("хирург"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("Первая\nВторая"));
    // A too-long field stores nothing, and the window and inputs stay as they were.
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
}

void TestExchangeWindows::progressLayout()
{
    TForm7& f = *form7;
    QCOMPARE(f.windowTitle(), QStringLiteral("Синхронизация с интернетом"));
    // The progress window is not modal and, with equal minimum and maximum sizes, has a fixed
    // size.
    QVERIFY(!f.isModal());
    QVERIFY(!(f.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(f.size(), QSize(606, 131));
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QCOMPARE(f.ProgressBar1->geometry(), QRect(24, 32, 553, 17));
    QCOMPARE(f.ProgressBar1->minimum(), 0);
    QCOMPARE(f.ProgressBar1->maximum(), 100);
    // Before any run the bar reads 0 of 100.
    QCOMPARE(f.ProgressBar1->value(), 0);
    QCOMPARE(f.GroupBox1->geometry(), QRect(0, 62, 606, 69));
    QCOMPARE(f.GroupBox1->title(), QString());
    QCOMPARE(f.BitBtn1->geometry(), QRect(513, 21, 83, 33));
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("Закрыть"));
}

void TestExchangeWindows::progressIgnoresCloseButtonAndEsc()
{
    TForm7& f = *form7;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Neither "Закрыть" nor Esc hides the window, and neither shows a box.
    f.BitBtn1->click();
    QTest::keyClick(&f, Qt::Key_Escape);
    QVERIFY(f.isVisible());
    QVERIFY(boxes->shown.isEmpty());
}

void TestExchangeWindows::progressNeverSetBack()
{
    TForm7& f = *form7;
    // Builds one INSERT with a row for each id from first to last; rows(1, 5) inserts ids 1 to 5.
    const auto rows = [](int first, int last) {
        QStringList v;
        for (int id = first; id <= last; ++id)
            v << QStringLiteral("(%1, 'А%1', 'Б%1', 'В%1', '')").arg(id);
        return QStringLiteral("INSERT INTO vzaumod VALUES ") + v.join(QLatin1Char(',')) + QLatin1Char(';');
    };
    // project->run returns an empty string when the statement succeeds.
    QCOMPARE(project->run(rows(1, 5)), QString());
    // Each run is given one yes answer before it starts.
    boxes->answers << true;
    QVERIFY(f.synchronise());
    QVERIFY(f.isVisible()); // stays up until the program has ended
    // The bar's maximum is the number of rows this run pulled, five, and it ends full.
    QCOMPARE(f.ProgressBar1->maximum(), 5);
    QCOMPARE(f.ProgressBar1->value(), 5);

    // The next run pulls three more: its bar starts where the last one ended.
    QCOMPARE(project->run(rows(6, 8)), QString());
    boxes->answers << true;
    QVERIFY(f.synchronise());
    QCOMPARE(f.ProgressBar1->maximum(), 3);
    QCOMPARE(f.ProgressBar1->value(), 3);
    // position() counts across runs: 5 from the first and 3 from the second make 8.
    QCOMPARE(f.position(), 8);

    // A failed run closes the window.
    store::ConnectionSettings gone = project->settings();
    gone.port = TestServer::freePort();
    store::Connection deadRemote(gone);
    store::Query deadQuery(deadRemote);
    // A separate window whose remote query goes to a port where no server listens, so its run
    // fails.
    TForm7 failing(*localConn, deadQuery, *table, *boxes);
    boxes->answers << true;
    QVERIFY(!failing.synchronise());
    QVERIFY(!failing.isVisible());
    // The failed run's last box has the caption "Error".
    QCOMPARE(boxes->shown.last().caption, QStringLiteral("Error"));
}

void TestExchangeWindows::menuCommands()
{
    ui::Termination termination;
    app::MainWindowCommands commands;
    // The feedback and progress windows are handed to the main window's commands as their targets.
    commands.setTargets({nullptr, nullptr, nullptr, form6.get(), form7.get()});
    TForm2 main(*localConn, *boxes, commands, termination);

    // "Отправить пожелания авторам" opens the feedback window modally.
    bool wasModal = false;
    {
        WhenModal closing(
            [this, &wasModal](QWidget*) {
                // Checked while the window is open: it must be visible and modal when opened from
                // the menu.
                wasModal = form6->isVisible() && form6->isModal();
                form6->BitBtn1->click();
            },
            form6.get());
        main.N7->trigger();
        QVERIFY(closing.acted());
    }
    QVERIFY(wasModal);

    // "Синхронизация с интернетом": a successful run ends the program.
    QCOMPARE(project->run(QStringLiteral("INSERT INTO vzaumod VALUES (1, 'А', 'Б', 'В', '');")), QString());
    // Answered no, the synchronisation command does not ask the program to end.
    boxes->answers << false;
    main.N9->trigger();
    QVERIFY(!termination.requested());
    // Answered yes, the run succeeds and termination is requested.
    boxes->answers << true;
    main.N9->trigger();
    QVERIFY(termination.requested());
    // The final box reports one row loaded and zero messages sent, matching the single inserted
    // row and the empty mail table.
    QCOMPARE(boxes->texts().last(),
             QStringLiteral("Синхронизация выполнена успешно.Загружено 1 новых сигнатур. Послано 0 cообщений "
                            "разработчикам. Перегрузите программу"));
}

// QTEST_MAIN creates the application object and runs the slots in declaration order.
QTEST_MAIN(TestExchangeWindows)
#include "tst_exchange_windows.moc"
