#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace app
{

// The system's requests to end the program, delivered on the main thread
// whenever they come: SIGTERM (the session ends, the system shuts down,
// another program asks), SIGHUP (the terminal or the session has gone) and
// SIGINT (Ctrl+C in a terminal). Their handler only writes the signal into a
// pipe that the event loop watches, so the request is made wherever the
// program stands: in the start step's wait, with a message box or another
// window open.
//
// A program that does not get round to it (a command that holds the only
// thread for long) is ended by the system as before, endGraceSeconds after
// the first request.
class EndRequests : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned endGraceSeconds = 10;

    // Takes over the three signals; one object per process.
    explicit EndRequests(QObject* parent = nullptr);
    // Gives the signals back to the system's default handling.
    ~EndRequests() override;

signals:
    void requested(int signal);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace app
