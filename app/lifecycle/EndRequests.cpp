/*
 * Turns SIGTERM, SIGHUP and SIGINT into the requested signal on the event loop's thread. The
 * handler writes each signal's number as one byte into a non-blocking pipe, and the notifier's
 * slot drains the pipe, emitting once per byte. The first signal also arms alarm(endGraceSeconds),
 * whose SIGALRM is caught by no handler here.
 */
#include "app/lifecycle/EndRequests.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace app
{

namespace
{

int endPipe[2] = {-1, -1};
constexpr int endSignals[] = {SIGTERM, SIGHUP, SIGINT};
volatile sig_atomic_t graceStarted = 0;

void onEndSignal(int signal)
{
    // The handler's write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    // The first request starts the grace; the ones after it do not prolong it.
    if (!graceStarted) {
        graceStarted = 1;
        ::alarm(EndRequests::endGraceSeconds);
    }
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

EndRequests::EndRequests(QObject* parent) : QObject(parent)
{
    if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("No pipe for the system's end requests: the program ends on them without its exit sequence");
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(endPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        ssize_t got = 0;
        while ((got = ::read(endPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < got; ++i)
                emit requested(int(bytes[i]));
        }
    });
    graceStarted = 0;
    struct sigaction action {
    };
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : endSignals)
        ::sigaction(signal, &action, nullptr);
}

EndRequests::~EndRequests()
{
    // The default handlers come back before the pipe is closed, so a late signal no longer reaches
    // the handler. alarm(0) cancels a grace that is still running.
    for (const int signal : endSignals)
        ::signal(signal, SIG_DFL);
    ::alarm(0);
    m_notifier.reset();
    for (int& fd : endPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace app
