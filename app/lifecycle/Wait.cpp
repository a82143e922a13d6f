#include "app/lifecycle/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace app
{

quint32 tickCount()
{
    QElapsedTimer timer;
    timer.start();
    return static_cast<quint32>(timer.msecsSinceReference());
}

Clock Clock::system()
{
    return {&tickCount, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }};
}

void waitMs(quint32 ms, const Clock& clock)
{
    const quint32 start = clock.counter();
    quint32 now = clock.counter();
    while (ticksSince(start, now) < ms) {
        clock.dispatch();
        now = clock.counter();
    }
}

} // namespace app
