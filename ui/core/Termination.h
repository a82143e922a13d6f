#pragma once

#include <functional>

namespace ui
{

// The termination request: the one way to end the program. The handler that
// requests it runs to its end; then the main window's modal display ends, no
// further window is shown, and the exit sequence runs. The program's top makes
// one for the run and hands it to the windows that end the program.
class Termination
{
public:
    void request();
    bool requested() const { return m_requested; }
    // What ending means in the current state (set by the holder window).
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // The action set now, for one who sets another for a while.
    const std::function<void()>& action() const { return m_action; }

private:
    bool m_requested = false;
    std::function<void()> m_action;
};

} // namespace ui
