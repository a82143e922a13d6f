// The search box on a real X server (Xvfb) with a US and a Russian layout,
// keys pressed through XTEST and layouts switched as a desktop switches them
// (the XKB group locked): what Qt's xcb platform reports of a key press, and
// what the box makes of it.
#include "ui/IncrementalSearch.h"

#include <QApplication>
#include <QLibrary>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

using ui::IncrementalSearch;

namespace
{

// X key codes (the evdev code + 8): 10-12 the digits 1-3, 24-35 the top
// letter row from Q, 38-48 the home row from A, 52-61 the bottom row from Z
// to /, 11 also 2 and its Shift level; 50 the left Shift key.
constexpr unsigned shiftKey = 50;

using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);

} // namespace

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

private:
    // Presses keys by X key code; a negative code is pressed with Shift.
    void press(const QList<int>& keys);
    void lockLayout(int group);

    Display* m_display = nullptr;
    FakeKeyEvent m_fakeKey = nullptr;
    QWidget* m_window = nullptr;
    QLineEdit* m_before = nullptr;
    IncrementalSearch* m_box = nullptr;
};

void TestSearchX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    m_display = x11->display();
    QVERIFY(m_display);
    m_fakeKey =
        reinterpret_cast<FakeKeyEvent>(QLibrary::resolve(QStringLiteral("Xtst"), 6, "XTestFakeKeyEvent"));
    if (!m_fakeKey)
        QSKIP("no XTEST library (libXtst.so.6)");
    QProcess layouts;
    layouts.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")});
    if (!layouts.waitForFinished(10000) || layouts.exitCode() != 0)
        QSKIP("setxkbmap cannot set the layouts");
}

void TestSearchX11::init()
{
    lockLayout(0);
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
    lockLayout(0);
}

void TestSearchX11::press(const QList<int>& keys)
{
    for (int key : keys) {
        if (key < 0)
            m_fakeKey(m_display, shiftKey, True, 0);
        m_fakeKey(m_display, unsigned(qAbs(key)), True, 0);
        m_fakeKey(m_display, unsigned(qAbs(key)), False, 0);
        if (key < 0)
            m_fakeKey(m_display, shiftKey, False, 0);
        XFlush(m_display);
    }
}

void TestSearchX11::lockLayout(int group)
{
    if (!m_display)
        return;
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(group));
    XSync(m_display, False);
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

    lockLayout(firstLayout);
    press(keys);
    if (!thenKeys.isEmpty()) {
        // Seen by the box's first key: the layout the user starts on.
        QTRY_VERIFY(!m_box->text().isEmpty());
        lockLayout(thenLayout);
        press(thenKeys);
    }
    QTRY_COMPARE(m_box->text(), typed);
}

// Switched away, the box types what the layout types until it gains the
// focus again; then it stands in again.
void TestSearchX11::standsInAgainAtTheNextFocus()
{
    press({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("в"));
    lockLayout(1);
    press({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("вв"));
    lockLayout(0);
    press({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("ввd"));

    m_before->setFocus(Qt::TabFocusReason);
    m_box->setFocus(Qt::TabFocusReason);
    m_box->clear();
    press({40});
    QTRY_COMPARE(m_box->text(), QStringLiteral("в"));
}

QTEST_MAIN(TestSearchX11)
#include "tst_search_x11.moc"
