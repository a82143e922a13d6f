#include "ui/Window.h"

#include <QGuiApplication>
#include <QScreen>

namespace ui
{

QFont dialogFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    // Where it is missing, a face with Arial's letter widths keeps texts and
    // grid columns as wide as the windows were laid out for.
    f.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

void placeWindow(QWidget* window)
{
    if (window->property("selvarin-placed").toBool())
        return;
    window->setProperty("selvarin-placed", true);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (frame.size().isEmpty())
        frame.setSize(window->size());
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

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
