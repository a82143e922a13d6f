#pragma once

namespace ui
{

// The program speaks Russian whatever the machine's locale: dates and month
// names by the Russian locale, and Qt's own dialogs (print preview, print
// dialog) through Qt's Russian translation. The message boxes of the program
// set their captions and buttons themselves and are not translated. Window
// titles reach the window system as Cyrillic under any locale, the POSIX
// one included.
//
// Call once after the application object exists. Returns whether Qt's
// translation was found and installed (the locale is set either way).
bool useRussian();

} // namespace ui
