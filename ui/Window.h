#pragma once

#include "ui/Ui.h"

#include <QDialog>
#include <QShowEvent>
#include <QSize>
#include <QString>
#include <QWidget>

namespace ui
{

enum class Sizing { Resizable, Fixed };

// What a window of the program is before it is first shown.
struct WindowLook {
    QString objectName;
    QString caption;
    // Frame and title-bar buttons; none given: the toolkit's default window.
    Qt::WindowFlags flags;
    // The client area; a fixed one cannot be resized by the user.
    QSize size;
    Sizing sizing = Sizing::Resizable;
};

// Gives a window its object name, caption, flags, the dialog font and its size.
void applyLook(QWidget* window, const WindowLook& look);

// The base of the program's windows: the look is applied once, and every
// showing places the window (centred the first time in a run, then where it
// last stood).
template <class Base> class Window : public Base
{
public:
    explicit Window(const WindowLook& look, QWidget* parent = nullptr) : Base(parent)
    {
        applyLook(this, look);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        placeWindow(this);
        Base::showEvent(event);
    }
};

// The modal windows: all but the holder window.
using Dialog = Window<QDialog>;

} // namespace ui
