#pragma once

#include <QDialog>
#include <QFont>
#include <QShowEvent>
#include <QSize>
#include <QString>
#include <QWidget>

namespace ui
{

// The font the windows are laid out for ("MS Sans Serif" 8 pt). Where that
// face is missing, Arial or Liberation Sans stands in: their letters are as
// wide, so texts and grid columns keep the widths the layout assumes
// (fontconfig's own choice, DejaVu Sans, is wider by a seventh).
QFont dialogFont(int pointSize = 8, bool bold = false);

// Window placement: centred on the screen the first time a window is shown
// in a run; shown again, it reappears where it last stood. Call before show().
void placeWindow(QWidget* window);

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
