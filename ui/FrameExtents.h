#pragma once

#include <QMargins>

class QWidget;

namespace ui
{

// The frame a window manager on X11 has put around a shown window, as it
// tells it (_NET_FRAME_EXTENTS); nothing where it tells nothing, or off X11.
// Qt may not learn it for a window shown under a modal one.
QMargins windowManagerFrame(const QWidget* window);

} // namespace ui
