// The search box on a real X server (Xvfb) with a US and a Russian layout,
// keys pressed through XTEST and layouts switched as a desktop switches them
// (the XKB group locked): what Qt's xcb platform reports of a key press, and
// what the box makes of it; and a layout switched with no key pressed (the
// desktop's layout indicator), which the box learns from the X keyboard
// extension's state events.
#include "support/RealInput.h"
#include "ui/IncrementalSearch.h"
#include "ui/KeyboardLayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using ui::IncrementalSearch;

// X key codes (the evdev code + 8): 10-12 the digits 1-3, 24-35 the top
// letter row from Q, 38-48 the home row from A, 52-61 the bottom row from Z
// to /, 11 also 2 and its Shift level.

class TestSearchX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void standsInAgainAtTheNextFocus();
    void switchWithoutAKey_data();
    void switchWithoutAKey();
    void switchElsewhereIsNoSwitch();

private:
    // Locks a layout as the desktop's indicator does, and waits until the
    // program has seen the change.
    void switchLayout(int group);

    RealInput m_input;
    QWidget* m_window = nullptr;
    QLineEdit* m_before = nullptr;
    IncrementalSearch* m_box = nullptr;
};

void TestSearchX11::initTestCase()
{
    if (!m_input.unavailable().isEmpty())
        QSKIP(qPrintable(m_input.unavailable()));
    if (!RealInput::setLayouts(QStringLiteral("us,ru")))
        QSKIP("setxkbmap cannot set the layouts");
}

void TestSearchX11::init()
{
    switchLayout(0);
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_before = new QLineEdit(m_window);
    m_box = new IncrementalSearch(m_window);
    m_box->setSearchDelay(60000);
    layout->addWidget(m_before);
    layout->addWidget(m_box);
    m_window->setGeometry(100, 100, 400, 80);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_box->setFocus(Qt::TabFocusReason);
    QVERIFY(m_box->hasFocus());
}

void TestSearchX11::cleanup()
{
    delete m_window;
    m_window = nullptr;
    switchLayout(0);
}

void TestSearchX11::switchLayout(int group)
{
    if (!m_input.unavailable().isEmpty())
        return;
    m_input.lockLayout(group);
    QTRY_COMPARE(ui::KeyboardLayout::instance().group(), group);
}

void TestSearchX11::keys_data()
{
    QTest::addColumn<int>("firstLayout");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("thenLayout");
    QTest::addColumn<QList<int>>("thenKeys");
    QTest::addColumn<QString>("typed");

    // "1.2,3" typed the Russian layout's way: full stop and comma on the / key.
    const QList<int> number = {10, 61, 11, -61, 12};
    const QList<int> warfarin = {-25, 38, 27, 41, 38, 27, 31, 57};
    QTest::newRow("russian layout: 1.2,3") << 1 << number << 1 << QList<int>() << "1.2,3";
    QTest::newRow("russian layout: letters and a quote")
        << 1 << QList<int>{40, 41, 43, 60, -11} << 1 << QList<int>() << "варю\"";
    QTest::newRow("us layout, stood in for russian: letters")
        << 0 << QList<int>{40, 41, 43, 34, 60} << 0 << QList<int>() << "вархю";
    QTest::newRow("us layout, stood in for russian: 1.2,3") << 0 << number << 0 << QList<int>() << "1.2,3";
    QTest::newRow("switched to us: a latin name, a quote and a full stop")
        << 1 << QList<int>{40} << 0 << warfarin + QList<int>{-48, 60} << "вWarfarin\".";
    QTest::newRow("switched from us to russian") << 0 << QList<int>{40} << 1 << number << "в1.2,3";
}

void TestSearchX11::keys()
{
    QFETCH(int, firstLayout);
    QFETCH(QList<int>, keys);
    QFETCH(int, thenLayout);
    QFETCH(QList<int>, thenKeys);
    QFETCH(QString, typed);

    switchLayout(firstLayout);
    m_input.keyCodes(keys);
    if (!thenKeys.isEmpty()) {
        QTRY_VERIFY(!m_box->text().isEmpty());
        switchLayout(thenLayout);
        m_input.keyCodes(thenKeys);
    }
    QTRY_COMPARE(m_box->text(), typed);
}

// Switched away, the box types what the layout types until it gains the
// focus again; then it stands in again.
void TestSearchX11::standsInAgainAtTheNextFocus()
{
    m_input.keyCodes({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("в"));
    switchLayout(1);
    m_input.keyCodes({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("вв"));
    switchLayout(0);
    m_input.keyCodes({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("ввd"));

    m_before->setFocus(Qt::TabFocusReason);
    m_box->setFocus(Qt::TabFocusReason);
    m_box->clear();
    m_input.keyCodes({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("в"));
}

// The layout switched while the box has the focus, before any key is typed
// in it: by the indicator, or by a desktop shortcut that takes the keys.
void TestSearchX11::switchWithoutAKey_data()
{
    QTest::addColumn<QList<int>>("layouts");
    QTest::addColumn<QString>("typed");

    // On the Russian layout with the box focused, the indicator switches to
    // the Latin one: the name comes out Latin, not as "Цфкафкшт".
    QTest::newRow("russian, then us") << QList<int>{1, 0} << "Warfarin";
    QTest::newRow("us, to russian and back") << QList<int>{0, 1, 0} << "Warfarin";
    QTest::newRow("us, then russian") << QList<int>{0, 1} << "Цфкафкшт";
    QTest::newRow("no switch: us, stood in for russian") << QList<int>{0} << "Цфкафкшт";
    QTest::newRow("no switch: russian") << QList<int>{1} << "Цфкафкшт";
}

void TestSearchX11::switchWithoutAKey()
{
    QFETCH(QList<int>, layouts);
    QFETCH(QString, typed);

    m_before->setFocus(Qt::TabFocusReason);
    switchLayout(layouts.first());
    m_box->setFocus(Qt::TabFocusReason);
    for (int group : layouts.mid(1))
        switchLayout(group);
    m_input.keyCodes({-25, 38, 27, 41, 38, 27, 31, 57});
    QTRY_COMPARE(m_box->text(), typed);
}

// A switch made while another control has the focus is no switch in the
// box: gaining the focus, it stands in for the Russian layout.
void TestSearchX11::switchElsewhereIsNoSwitch()
{
    m_before->setFocus(Qt::TabFocusReason);
    switchLayout(1);
    switchLayout(0);
    m_box->setFocus(Qt::TabFocusReason);
    m_input.keyCodes({40, 41});
    QTRY_COMPARE(m_box->text(), QStringLiteral("ва"));
}

QTEST_MAIN(TestSearchX11)
#include "tst_search_x11.moc"
