#include "ui/KeyboardLayout.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace ui
{

// Reads the layout group out of the X keyboard extension's state events as
// the xcb platform receives them, before Qt handles them.
class KeyboardLayout::Filter : public QAbstractNativeEventFilter
{
public:
    Filter(KeyboardLayout& owner, int eventBase) : m_owner(owner), m_eventBase(eventBase) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        // An XKB event on the wire: byte 0 the extension's event code (the
        // top bit marks a sent event), byte 1 the XKB event type; in a state
        // event byte 13 is the effective group.
        const auto* bytes = static_cast<const unsigned char*>(message);
        if ((bytes[0] & 0x7f) == m_eventBase && bytes[1] == XkbStateNotify)
            m_owner.seen(bytes[13]);
        return false;
    }

private:
    KeyboardLayout& m_owner;
    int m_eventBase;
};

KeyboardLayout& KeyboardLayout::instance()
{
    static QPointer<KeyboardLayout> watcher;
    if (!watcher)
        watcher = new KeyboardLayout(QCoreApplication::instance());
    return *watcher;
}

KeyboardLayout::KeyboardLayout(QObject* parent) : QObject(parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor))
        return;
    // Only the group's changes are asked for; what else the platform asked
    // the extension to report stays as it was.
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        m_group = state.group;
    m_filter = std::make_unique<Filter>(*this, eventBase);
    QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

KeyboardLayout::~KeyboardLayout()
{
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

void KeyboardLayout::seen(int group)
{
    if (group == m_group)
        return;
    m_group = group;
    emit groupChanged(group);
}

} // namespace ui
