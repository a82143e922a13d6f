#pragma once

class QWidget;

namespace ui
{

// Closes every modal window and popup that stands above the given window
// (all of them when it is null), the top one first: a message box, the news
// window, a menu. Each one's handler then goes on as if the user had closed
// it (a question counts as answered No). The termination request uses it to
// end the program whatever is open.
void closeModalWindows(QWidget* below = nullptr);

} // namespace ui
