/*
 * Reads the frame that an X11 window manager reports around a created window from its
 * _NET_FRAME_EXTENTS property and returns it as margins. It returns empty margins when there is no
 * X11 display, the window has no native window yet, the atom was never created, or the property is
 * missing or malformed.
 */
#include "ui/FrameExtents.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ui
{

QMargins windowManagerFrame(const QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    // Asking with only-if-exists gives None (0) when no client has created the atom, so no window
    // can carry the property.
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (extents == 0)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QMargins frame;
    if (XGetWindowProperty(display, Window(window->winId()), extents, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        // left, right, top, bottom; 32-bit items come as longs.
        const auto* values = reinterpret_cast<const long*>(data);
        // QMargins takes left, top, right, bottom, so item 2 (top) goes second and item 1 (right)
        // third.
        frame = QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
    }
    if (data)
        XFree(data);
    return frame;
}

} // namespace ui
