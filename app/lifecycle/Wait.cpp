/*
 * Gives waits a wrapping 32-bit millisecond counter and an event pump. waitMs alternates the pump
 * with counter reads, and the system pump sleeps between events instead of spinning.
 */
#include "app/lifecycle/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace app
{

quint32 tickCount()
{
    QElapsedTimer timer;
    timer.start();
    // Only the low 32 bits of the monotonic clock are kept, which is where the wrap comes from.
    return static_cast<quint32>(timer.msecsSinceReference());
}

void dispatchEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Without an application object, processEvents has no loop to block in, so the thread sleeps
    // the fixed interval instead.
    if (!QCoreApplication::instance()) {
        QThread::msleep(pollSleepMs);
        return;
    }
    // Sleeps until the next event arrives, for pollSleepMs at most.
    QTimer wake;
    wake.setSingleShot(true);
    // The single-shot timer's event wakes the blocking processEvents below after at most
    // pollSleepMs, even if nothing else arrives.
    wake.start(pollSleepMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

Clock Clock::system()
{
    return {&tickCount, &dispatchEvents};
}

bool waitMs(quint32 ms, const Clock& clock, const std::function<bool()>& stop)
{
    const quint32 start = clock.counter();
    quint32 now = clock.counter();
    // Unsigned subtraction survives a wrap: start 0xFFFFFFF0 and now 0x10 give 0x20, so 32 ms have
    // passed.
    while (ticksSince(start, now) < ms) {
        if (stop && stop())
            return false;
        clock.dispatch();
        now = clock.counter();
    }
    // stop is checked once more after the last dispatch, because that dispatch may have asked the
    // program to end.
    return !(stop && stop());
}

} // namespace app
