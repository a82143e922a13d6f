#pragma once

#include "ui/core/Messages.h"

#include <QFont>
#include <functional>

class QWidget;

namespace ui
{

// Runs a handler body; any exception it lets through ends it and is shown in
// the standard error box: a store::Failure with its message, any other
// std::exception with its what(). The program goes on. Returns false when it threw.
bool guarded(Messages& messages, const std::function<void()>& body);

// The busy mouse pointer while an object of this kind lives.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Window placement: centred on the screen the first time a window is shown
// in a run; shown again, it reappears where it last stood. Call before show().
void placeWindow(QWidget* window);

// The font the windows are laid out for ("MS Sans Serif" 8 pt). Where that
// face is missing, Arial or Liberation Sans stands in: their letters are as
// wide, so texts and grid columns keep the widths the layout assumes
// (fontconfig's own choice, DejaVu Sans, is wider by a seventh).
QFont dialogFont(int pointSize = 8, bool bold = false);

} // namespace ui
