/*
 * Feeds real keyboard and mouse events into the X server through XTEST functions resolved at run
 * time from libXtst. The constructor checks for the xcb platform, Qt's display and the three
 * functions, and records the first thing that is missing in m_unavailable. The other methods use
 * m_display and the function pointers without checking them, so callers test unavailable() first.
 * Each event method flushes, so its events are sent before it returns.
 */
#include "RealInput.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLibrary>
#include <QProcess>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace
{
// Pressed and released around every negative code in keyCodes; unlike code(), this key code is
// used as given and not looked up in the keymap.
constexpr int shiftKeyCode = 50;
}

RealInput::RealInput()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        m_unavailable = QStringLiteral("needs an X server");
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    m_display = x11 ? x11->display() : nullptr;
    if (!m_display) {
        m_unavailable = QStringLiteral("no connection to the X server");
        return;
    }
    const QString library = QStringLiteral("Xtst");
    // Resolving at run time avoids a link dependency on libXtst. The void* first parameter of the
    // member pointers is passed the Display* that Qt holds.
    m_fakeKey = reinterpret_cast<decltype(m_fakeKey)>(QLibrary::resolve(library, 6, "XTestFakeKeyEvent"));
    m_fakeMotion =
        reinterpret_cast<decltype(m_fakeMotion)>(QLibrary::resolve(library, 6, "XTestFakeMotionEvent"));
    m_fakeButton =
        reinterpret_cast<decltype(m_fakeButton)>(QLibrary::resolve(library, 6, "XTestFakeButtonEvent"));
    // One missing function is enough to make real input unavailable.
    if (!m_fakeKey || !m_fakeMotion || !m_fakeButton)
        m_unavailable = QStringLiteral("no XTEST library (libXtst.so.6)");
}

bool RealInput::setLayouts(const QString& layouts)
{
    QProcess p;
    // Runs as a separate process on the display named in its environment, not through Qt's
    // connection.
    p.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
    // False when it takes more than 10 s, crashes or exits nonzero.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void RealInput::lockLayout(int group)
{
    auto* display = static_cast<Display*>(m_display);
    // XSync waits until the server has handled the request, whereas flush() only sends it.
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    XSync(display, False);
}

void RealInput::flush()
{
    XFlush(static_cast<Display*>(m_display));
}

unsigned RealInput::code(unsigned long keysym) const
{
    // Returns 0 when the current keymap has no key for the symbol.
    return XKeysymToKeycode(static_cast<Display*>(m_display), KeySym(keysym));
}

void RealInput::key(unsigned long keysym, const QList<unsigned long>& held)
{
    // Modifiers go down in the order given and come up in reverse. For held {Control_L, Shift_L}
    // the events are Control down, Shift down, key down, key up, Shift up, Control up.
    for (unsigned long modifier : held)
        m_fakeKey(m_display, code(modifier), True, 0);
    m_fakeKey(m_display, code(keysym), True, 0);
    m_fakeKey(m_display, code(keysym), False, 0);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        m_fakeKey(m_display, code(*it), False, 0);
    flush();
}

void RealInput::keyCodes(const QList<int>& codes)
{
    // For the code -38 this presses Shift, presses and releases key 38, then releases Shift, and
    // flushes before the next code.
    for (int c : codes) {
        if (c < 0)
            m_fakeKey(m_display, shiftKeyCode, True, 0);
        m_fakeKey(m_display, unsigned(qAbs(c)), True, 0);
        m_fakeKey(m_display, unsigned(qAbs(c)), False, 0);
        if (c < 0)
            m_fakeKey(m_display, shiftKeyCode, False, 0);
        flush();
    }
}

void RealInput::moveTo(const QPoint& global)
{
    // Screen -1 lets XTEST use the screen the pointer is on; delay 0 sends the event at once.
    m_fakeMotion(m_display, -1, global.x(), global.y(), 0);
    flush();
}

void RealInput::moveAlong(const QPoint& from, const QPoint& to, int steps, int msPerStep)
{
    for (int i = 1; i <= steps; ++i) {
        // QPoint division rounds. From (0,0) to (100,0) in 3 steps the pointer visits (33,0),
        // (67,0) and then exactly (100,0). If steps is 0 or less, nothing moves.
        moveTo(from + (to - from) * i / steps);
        // qWait processes events, so the program sees each position before the next one.
        QTest::qWait(msPerStep);
    }
}

void RealInput::click(int button)
{
    // X button numbers are used, where 1 is the left button.
    m_fakeButton(m_display, unsigned(button), True, 0);
    m_fakeButton(m_display, unsigned(button), False, 0);
    flush();
}
