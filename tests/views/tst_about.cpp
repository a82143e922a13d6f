// The about window: its texts and look, and the keys that close it or not.
#include "ui/icons/AppIcon.h"
#include "views/TAboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void contents();
    void closing_data();
    void closing();
};

void TestAbout::contents()
{
    TAboutBox about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(329, 274));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(!(about.windowFlags() & Qt::WindowMinMaxButtonsHint));

    auto* panel = about.findChild<QFrame*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(8, 8, 305, 209));
    // Lowered outer and raised inner bevel.
    QCOMPARE(panel->frameShape(), QFrame::Box);
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    QCOMPARE(panel->lineWidth(), 1);

    QCOMPARE(about.ProgramIcon->geometry(), QRect(16, 16, 32, 32));
    // The program's own application icon.
    QCOMPARE(about.ProgramIcon->pixmap().toImage(), ui::selvarinAppPixmap(32).toImage());

    struct Expected {
        QLabel* label;
        QString text;
        QPoint pos;
        bool red;
    };
    const QList<Expected> labels = {
        {about.ProductName, QStringLiteral("Product Name:"), {88, 16}, true},
        {about.Label1, QStringLiteral("Selvarin"), {168, 16}, false},
        {about.Version, QStringLiteral("Version:"), {88, 40}, true},
        {about.Label2, QStringLiteral("1.0.0.0 beta"), {168, 40}, false},
        {about.Copyright, QStringLiteral("Copyright:"), {8, 64}, true},
        {about.Comments, QStringLiteral("Comments:"), {8, 144}, true},
        {about.Label4,
         QStringLiteral("Программа по выявлению нежелательных реакций при одновременном назначении "
                        "лекарственных препаратов в клинической практике."),
         {64, 144},
         false},
    };
    for (const Expected& e : labels) {
        QCOMPARE(e.label->text(), e.text);
        QCOMPARE(e.label->pos(), e.pos);
        QCOMPARE(e.label->palette().color(QPalette::WindowText) == QColor(Qt::red), e.red);
        // Every label lies inside the panel, its text not cut.
        QVERIFY2(QRect(QPoint(0, 0), panel->size()).contains(e.label->geometry()), qPrintable(e.text));
        if (!e.label->wordWrap())
            QVERIFY2(e.label->width() >= e.label->sizeHint().width(), qPrintable(e.text));
    }
    QCOMPARE(about.Label5->geometry(), QRect(64, 64, 176, 65));
    // Five lines of credits, none cut off at the label's edge.
    const QStringList credits = about.Label5->text().split(QLatin1Char('\n'));
    QCOMPARE(credits.size(), 5);
    for (const QString& line : credits)
        QVERIFY2(about.Label5->fontMetrics().horizontalAdvance(line) <= about.Label5->width(),
                 qPrintable(line));
    QVERIFY(about.Label5->fontMetrics().lineSpacing() * 5 <= about.Label5->height());
    QCOMPARE(about.Label4->geometry(), QRect(64, 144, 218, 52));
    QVERIFY(about.Label4->wordWrap());

    QCOMPARE(about.OKButton->text(), QStringLiteral("OK"));
    QCOMPARE(about.OKButton->geometry(), QRect(127, 236, 75, 25));
    QVERIFY(about.OKButton->isDefault());
}

void TestAbout::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("close box") << "close" << true;
    QTest::newRow("Esc") << "esc" << false;
}

void TestAbout::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, closes);
    TAboutBox about;
    bool closed = false;
    QTimer::singleShot(0, &about, [&] {
        about.activateWindow();
        if (how == QLatin1String("ok"))
            about.OKButton->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(&about, Qt::Key_Return);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(&about, Qt::Key_Escape);
        else
            about.close();
        closed = !about.isVisible();
        if (!closed)
            about.OKButton->click();
    });
    about.exec();
    QCOMPARE(closed, closes);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
