/*
 * Keeps the run's one WindowSet and the termination flag and action in function-local statics,
 * each built on first use. Setting the flag before running the action lets that action already see
 * terminationRequested() true.
 */
#include "ui/WindowSet.h"

namespace ui
{

namespace
{
bool& requested()
{
    static bool value = false;
    return value;
}
std::function<void()>& action()
{
    static std::function<void()> value;
    return value;
}
} // namespace

WindowSet& windows()
{
    static WindowSet set;
    return set;
}

void requestTermination()
{
    requested() = true;
    if (action())
        action()();
}

bool terminationRequested()
{
    return requested();
}

void setTerminationAction(std::function<void()> a)
{
    action() = std::move(a);
}

void resetTermination()
{
    requested() = false;
    action() = nullptr;
}

} // namespace ui
