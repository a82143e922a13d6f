#include "ui/icons/AppIcon.h"

// The resource lives in a static library: register it explicitly, or the
// linker drops it with nothing referring to it.
static void registerAppIconResource()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(appicon);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace ui
{

QIcon selvarinAppIcon()
{
    registerAppIconResource();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/selvarin/selvarin-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap selvarinAppPixmap(int size)
{
    return selvarinAppIcon().pixmap(QSize(size, size));
}

} // namespace ui
