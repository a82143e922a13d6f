#pragma once

#include <QDialog>
#include <QFont>
#include <QKeyEvent>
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

// Window placement, called as a window is shown: centred on its screen's
// available area (the screen without the desktop's panels) the first time it
// is shown in a run; shown again, it reappears where it last stood. Either
// way it is kept inside the available area, frame included: a window larger
// than the area is made smaller where it can be resized (never below its
// least size), and one that still reaches past an edge is moved in; one that
// is taller or wider than the area stands at its top or left edge, so that
// its title bar and menu stay on the screen. The window system puts its
// frame around a window only once it is on the screen: when the frame turns
// out other than assumed, the window is placed again as it first appears.
// Call before show().
void placeWindow(QWidget* window);

// For a window not built on Window (the print preview): placed by
// placeWindow each time it is shown.
void placeWhenShown(QWidget* window);

// Enter or Return on a focused button presses it, as Space does; the
// window's default button, if any, is pressed only when the focus is not on
// a button. Returns whether the key was taken.
bool pressFocusedButton(QWidget* window, QKeyEvent* event);

// For a window not built on Window: Enter presses the focused button
// (pressFocusedButton), also a tool button.
void pressButtonsOnEnter(QWidget* window);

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

// The base of the program's windows: the look is applied once, every
// showing places the window (placeWindow), and Enter presses the focused
// button (pressFocusedButton).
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
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!pressFocusedButton(this, event))
            Base::keyPressEvent(event);
    }
};

// The modal windows: all but the holder window.
using Dialog = Window<QDialog>;

} // namespace ui
