#include "ui/Window.h"

namespace ui
{

void applyLook(QWidget* window, const WindowLook& look)
{
    window->setObjectName(look.objectName);
    window->setWindowTitle(look.caption);
    if (look.flags)
        window->setWindowFlags(look.flags);
    window->setFont(dialogFont());
    if (look.sizing == Sizing::Fixed)
        window->setFixedSize(look.size);
    else
        window->resize(look.size);
}

} // namespace ui
