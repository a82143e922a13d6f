// The about window: its texts and look, and the keys that close it or not.
#include "support/WhenModal.h"
#include "ui/icons/AppIcon.h"
#include "views/TAboutBox.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace
{

// Where the window was laid out for: the texts' column right of their captions.
constexpr int upperColumn = 168;
constexpr int lowerColumn = 64;

// A blank's width in the window's font: the least room between a caption and its text.
int blank(const QWidget& window)
{
    return window.fontMetrics().horizontalAdvance(QLatin1Char(' '));
}

// A column of texts where it was laid out for, or moved just far enough to
// leave a blank right of the widest of its captions.
int columnAfter(int laidOut, const QList<QLabel*>& captions, int blank)
{
    int x = laidOut;
    for (const QLabel* caption : captions)
        x = qMax(x, caption->geometry().right() + 1 + blank);
    return x;
}

// Whether a label shows its text whole.
bool showsWhole(const QLabel* label)
{
    if (!label->pixmap().isNull())
        return true;
    if (label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height();
    const QFontMetrics metrics = label->fontMetrics();
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) > label->width())
            return false;
    return metrics.lineSpacing() * lines.size() <= label->height() + metrics.leading();
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void contents();
    void labelsNeverMeet_data();
    void labelsNeverMeet();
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
    const int upper = columnAfter(upperColumn, {about.ProductName, about.Version}, blank(about));
    const int lower = columnAfter(lowerColumn, {about.Copyright, about.Comments}, blank(about));
    const QList<Expected> labels = {
        {about.ProductName, QStringLiteral("Product Name:"), {88, 16}, true},
        {about.Label1, QStringLiteral("Selvarin"), {upper, 16}, false},
        {about.Version, QStringLiteral("Version:"), {88, 40}, true},
        {about.Label2, QStringLiteral("1.0.0.0 beta"), {upper, 40}, false},
        {about.Copyright, QStringLiteral("Copyright:"), {8, 64}, true},
        {about.Comments, QStringLiteral("Comments:"), {8, 144}, true},
        {about.Label4,
         QStringLiteral("Программа по выявлению нежелательных реакций при одновременном назначении "
                        "лекарственных препаратов в клинической практике."),
         {lower, 144},
         false},
    };
    for (const Expected& e : labels) {
        QCOMPARE(e.label->text(), e.text);
        QCOMPARE(e.label->pos(), e.pos);
        QCOMPARE(e.label->palette().color(QPalette::WindowText) == QColor(Qt::red), e.red);
        // Every label lies inside the panel, its text not cut.
        QVERIFY2(QRect(QPoint(0, 0), panel->size()).contains(e.label->geometry()), qPrintable(e.text));
        QVERIFY2(showsWhole(e.label), qPrintable(e.text));
    }
    // Five lines of credits, none cut off at the label's edge; at least as
    // large as laid out for.
    QCOMPARE(about.Label5->pos(), QPoint(lower, 64));
    QVERIFY(about.Label5->width() >= 176 && about.Label5->height() >= 65);
    QCOMPARE(about.Label5->text().split(QLatin1Char('\n')).size(), 5);
    QVERIFY(showsWhole(about.Label5));
    QVERIFY(about.Label4->width() <= 218 && about.Label4->height() >= 52);
    QVERIFY(about.Label4->wordWrap());

    QCOMPARE(about.OKButton->text(), QStringLiteral("OK"));
    QCOMPARE(about.OKButton->geometry(), QRect(127, 236, 75, 25));
    QVERIFY(about.OKButton->isDefault());
}

void TestAbout::labelsNeverMeet_data()
{
    QTest::addColumn<QString>("family");
    // The window's own font, and the faces it falls back to on a Debian
    // machine (fonts-liberation2, fonts-dejavu-core).
    QTest::newRow("window font") << QString();
    for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")})
        if (QFontDatabase::hasFamily(family))
            QTest::newRow(qPrintable(family)) << family;
}

// At any of these fonts no label touches or covers another: a blank at least
// between a caption and its text, every text whole inside the panel. The
// captions keep their places; a column of texts moves only as far as a
// caption needs.
void TestAbout::labelsNeverMeet()
{
    QFETCH(QString, family);
    TAboutBox about;
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSize(8);
        about.setFont(font);
        QCOMPARE(QFontInfo(about.Comments->font()).family(), family);
    }
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    const QList<QLabel*> labels = about.Panel1->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 9); // the icon among them
    const QRect inside = about.Panel1->contentsRect();
    for (const QLabel* label : labels) {
        const QString name = label->objectName();
        QVERIFY2(inside.contains(label->geometry()), qPrintable(name));
        QVERIFY2(showsWhole(label), qPrintable(name));
        for (const QLabel* other : labels) {
            if (other == label)
                continue;
            const QRect a = label->geometry();
            const QRect b = other->geometry();
            QVERIFY2(!a.intersects(b), qPrintable(name + QLatin1Char(' ') + other->objectName()));
            // On the same line: a blank between them.
            if (a.top() <= b.bottom() && b.top() <= a.bottom() && a.left() < b.left())
                QVERIFY2(b.left() - (a.right() + 1) >= blank(about),
                         qPrintable(name + QLatin1Char(' ') + other->objectName()));
        }
    }
    QCOMPARE(about.ProductName->pos(), QPoint(88, 16));
    QCOMPARE(about.Version->pos(), QPoint(88, 40));
    QCOMPARE(about.Copyright->pos(), QPoint(8, 64));
    // The purpose's row stays unless its text needs more room below; then it
    // rises no further than that.
    QCOMPARE(about.Comments->pos(), QPoint(8, about.Label4->y()));
    QVERIFY(about.Label4->y() <= 144);
    if (about.Label4->y() < 144)
        QCOMPARE(about.Label4->geometry().bottom(), inside.bottom() - 2);
    QCOMPARE(about.Label1->x(), columnAfter(upperColumn, {about.ProductName, about.Version}, blank(about)));
    QCOMPARE(about.Label5->x(), columnAfter(lowerColumn, {about.Copyright, about.Comments}, blank(about)));
    QCOMPARE(about.Label2->x(), about.Label1->x());
    QCOMPARE(about.Label4->x(), about.Label5->x());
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
    WhenModal closing(
        [&](QWidget*) {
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
        },
        &about);
    about.exec();
    QVERIFY(closing.acted());
    QCOMPARE(closed, closes);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
