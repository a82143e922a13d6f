#pragma once

#include <functional>

class TForm1;
class TForm2;
class TAboutBox;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

namespace ui
{

// The seven windows of the program: one instance each for the whole run,
// created hidden in this order at start-up and destroyed in reverse order.
// Any handler reaches any of them through windows().
struct WindowSet {
    TForm1* Form1 = nullptr;
    TForm2* Form2 = nullptr;
    TAboutBox* AboutBox = nullptr;
    TForm4* Form4 = nullptr;
    TForm5* Form5 = nullptr;
    TForm6* Form6 = nullptr;
    TForm7* Form7 = nullptr;
};

WindowSet& windows();

// The termination request: the one way to end the program. The calling
// handler runs to its end; then the main window's modal display ends, no
// further window is shown, and the exit sequence runs.
void requestTermination();
bool terminationRequested();
// What ending means in the current state (set by the holder window).
void setTerminationAction(std::function<void()> action);
// For tests that build windows in-process.
void resetTermination();

} // namespace ui
