// Application title, the standard error box and the message boxes.
#include "store/DbFailure.h"
#include "support/RecordingMessages.h"
#include "support/WhenModal.h"
#include "ui/Guarded.h"
#include "ui/MessageBoxes.h"
#include "ui/Russian.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestConventions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void title_data();
    void title();
    void fullStop_data();
    void fullStop();
    void uncaughtGoesToErrorBox();
    void realBoxes_data();
    void realBoxes();
    void realOkBoxes();
};

// The program runs with Qt's Russian translation; the boxes below must keep
// their own captions and buttons under it.
void TestConventions::initTestCase()
{
    // The Cancel check shows that the installed translator really answers for Qt's own strings.
    QVERIFY2(ui::useRussian(), "Qt's Russian translation is not installed");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

void TestConventions::title_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    // By these cases, the title is the file name up to its first dot. The first letter keeps its
    // case, and every other letter is made lower case. A name that starts with a dot gives an
    // empty title.
    QTest::newRow("plain") << "/opt/selvarin/selvarin"
                           << "selvarin";
    QTest::newRow("capital kept") << "/opt/Selvarin"
                                  << "Selvarin";
    QTest::newRow("two dots") << "/tmp/x/ABC.DEF"
                              << "Abc";
    QTest::newRow("exe") << "ABC.DEF.EXE"
                         << "Abc";
    QTest::newRow("mixed case") << "/a/SelVARIN"
                                << "Selvarin";
    QTest::newRow("first kept lower") << "selVarin.bin"
                                      << "selvarin";
    QTest::newRow("cyrillic") << "/a/ПРОГРАММА.x"
                              << "Программа";
    QTest::newRow("leading dot") << "/a/.hidden"
                                 << "";
}

void TestConventions::title()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(ui::applicationTitle(file), title);
}

void TestConventions::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added after a letter, a digit, a slash or a colon, and to an empty message.
    // It is not added after a full stop, a blank, a comma, a hyphen or a closing bracket.
    QTest::newRow("letter") << "Cannot open file /x/my.cnf"
                            << "Cannot open file /x/my.cnf.";
    QTest::newRow("cyrillic letter") << "Нет связи"
                                     << "Нет связи.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("blank") << "ends in blank "
                           << "ends in blank ";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("closing bracket") << "a)"
                                     << "a)";
    QTest::newRow("slash is above") << "a/"
                                    << "a/.";
    QTest::newRow("colon is above") << "a:"
                                    << "a:.";
    QTest::newRow("digit") << "code 1045"
                           << "code 1045.";
    QTest::newRow("empty") << ""
                           << ".";
}

void TestConventions::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ui::errorBoxText(message), shown);
}

void TestConventions::uncaughtGoesToErrorBox()
{
    RecordingMessages boxes;
    ui::setApplicationTitle(QStringLiteral("Abc"));
    bool after = false;
    // guarded returns false when the callable throws. The throw leaves the lambda before after is
    // set, and it yields exactly one error box.
    QVERIFY(!ui::guarded(boxes, [&] {
        throw store::DbFailure(QStringLiteral("Table 'adverse_l.vzaumod' doesn't exist"));
        after = true;
    }));
    QVERIFY(!after);
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown[0].errorBox);
    QCOMPARE(boxes.shown[0].caption, QStringLiteral("Abc"));
    QCOMPARE(boxes.shown[0].text, QStringLiteral("Table 'adverse_l.vzaumod' doesn't exist."));
    // When nothing is thrown, guarded returns true and shows no box, so the count stays at 1.
    QVERIFY(ui::guarded(boxes, [] {}));
    QCOMPARE(boxes.shown.size(), 1);
}

void TestConventions::realBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("yes");
    QTest::newRow("warning, Enter is Yes")
        << int(ui::MsgKind::Warning) << "Warning" << int(Qt::Key_Return) << true;
    QTest::newRow("confirm, Esc is No")
        << int(ui::MsgKind::Confirmation) << "Confirm" << int(Qt::Key_Escape) << false;
    QTest::newRow("error, n is No") << int(ui::MsgKind::Error) << "Error" << int(Qt::Key_N) << false;
    QTest::newRow("information, y is Yes")
        << int(ui::MsgKind::Information) << "Information" << int(Qt::Key_Y) << true;
}

// The real boxes: caption of the kind, "&Yes"/"&No", Yes the default, Esc answers No.
void TestConventions::realBoxes()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, key);
    QFETCH(bool, yes);
    QString seenCaption;
    QStringList seenButtons;
    bool closedByKey = false;
    // message() blocks in the box's modal loop, so the answer has to be set up beforehand.
    // WhenModal hands the shown widget to this callback, and acted() reports that the callback
    // ran.
    WhenModal answering([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        QVERIFY(box);
        seenCaption = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            seenButtons << b->text();
        // Y and N are sent with Alt because the buttons read "&Yes" and "&No", where those letters
        // are mnemonics.
        QTest::keyClick(box, Qt::Key(key),
                        key == Qt::Key_Y || key == Qt::Key_N ? Qt::AltModifier : Qt::NoModifier);
        // A button's letter clicks it a moment later, as a click shown on the screen.
        QTRY_VERIFY(!box->isVisible());
        closedByKey = true;
    });
    const bool answer =
        ui::MessageBoxes().message(ui::MsgKind(kind), QStringLiteral("Вопрос?"), ui::MsgButtons::YesNo);
    QVERIFY(answering.acted());
    QVERIFY2(closedByKey, "the key did not answer the box");
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenButtons, (QStringList{"&Yes", "&No"}));
    QCOMPARE(answer, yes);
}

// The boxes with one button, the standard error box among them: "OK".
void TestConventions::realOkBoxes()
{
    QStringList seen;
    const auto readAndClose = [&seen](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        QVERIFY(box);
        seen << box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            seen << b->text();
        QTest::keyClick(box, Qt::Key_Return);
        // Enter must close the box at once. If it does not, a marker string is recorded so that
        // the final comparison fails.
        if (box->isVisible())
            seen << QStringLiteral("still open after Enter");
    };
    ui::MessageBoxes boxes;
    {
        WhenModal closing(readAndClose);
        // A box with only OK returns false, since OK is not Yes.
        QVERIFY(!boxes.message(ui::MsgKind::Information, QStringLiteral("Сообщение"), ui::MsgButtons::Ok));
        QVERIFY(closing.acted());
    }
    {
        WhenModal closing(readAndClose);
        // The title is set before showError because the error box takes it as its caption.
        ui::setApplicationTitle(QStringLiteral("Selvarin"));
        boxes.showError(QStringLiteral("Сбой"));
        QVERIFY(closing.acted());
    }
    // The expected list holds two boxes in order, each as its caption followed by its single
    // button.
    QCOMPARE(seen, (QStringList{"Information", "OK", "Selvarin", "OK"}));
}

QTEST_MAIN(TestConventions)
#include "tst_conventions.moc"
