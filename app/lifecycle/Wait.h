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
    // QCoreApplication::processEvents().
    static Clock system();
};

// The system's millisecond counter: the monotonic clock in milliseconds,
// truncated to 32 bits, so it wraps about every 49.7 days.
quint32 tickCount();

// Milliseconds from start to now on the wrapping counter.
inline quint32 ticksSince(quint32 start, quint32 now)
{
    return now - start;
}

// Dispatches pending events, without sleeping, until the counter has advanced
// by at least ms since the call. A wrap of the counter neither shortens nor
// lengthens the wait.
void waitMs(quint32 ms, const Clock& clock);

} // namespace app
