#pragma once

#include <QtGlobal>
#include <functional>

namespace app
{

// The millisecond counter and the dispatching of pending events that a wait
// uses. The counter is 32 bits wide and wraps.
struct Clock {
    std::function<quint32()> counter;
    std::function<void()> dispatch;

    // The monotonic clock in milliseconds, truncated to 32 bits, and
    // dispatchEvents().
    static Clock system();
};

// The longest a wait sleeps between two looks at the counter.
inline constexpr int pollSleepMs = 10;

// Dispatches the pending events, then lets the thread sleep until the next
// event arrives or pollSleepMs have passed, dispatching that event too.
void dispatchEvents();

// The system's millisecond counter: the monotonic clock in milliseconds,
// truncated to 32 bits, so it wraps about every 49.7 days.
quint32 tickCount();

// Milliseconds from start to now on the wrapping counter.
inline quint32 ticksSince(quint32 start, quint32 now)
{
    return now - start;
}

// Dispatches events until the counter has advanced by at least ms since the
// call, looking at the counter after each dispatch. A wrap of the counter
// neither shortens nor lengthens the wait. With the system clock the thread
// sleeps between dispatches instead of spinning. The wait ends early, and
// returns false, as soon as stop (where given) returns true: the events
// dispatched may ask the program to end.
bool waitMs(quint32 ms, const Clock& clock, const std::function<bool()>& stop = nullptr);

} // namespace app
