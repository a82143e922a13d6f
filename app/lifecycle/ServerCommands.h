#pragma once

#include "store/Settings.h"

#include <QString>
#include <QStringList>

namespace app
{

// A program to start and its parameters as one command-line text.
struct Command {
    QString program;
    QString parameters;
};

// The server start: "<folder>mysqld-max" with
// --defaults-file="<folder>my.cnf" (the folder in native form).
Command startCommand(const QString& folder);

// The server stop: "<folder>mysqladmin" with "-u root --port=3317 shutdown".
Command stopCommand(const QString& folder, int port = store::local::port);

// Whether an outside program could be started at all and, when not, the
// system's reason.
struct LaunchOutcome {
    bool started = true;
    QString error;
};

// Starts outside programs. Nothing waits for them; only whether they could be
// started is told.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    virtual LaunchOutcome launch(const QString& program, const QString& parameters,
                                 const QString& workingFolder) = 0;
};

// Starts the program detached in the working folder, its parameter text split
// into arguments the way a shell would (double quotes group and are removed).
// A program that is missing or may not be run is not started, and the outcome
// says why.
class DetachedLauncher : public ProcessLauncher
{
public:
    LaunchOutcome launch(const QString& program, const QString& parameters,
                         const QString& workingFolder) override;

    // The arguments the program receives for a parameter text.
    static QStringList arguments(const QString& parameters);
};

} // namespace app
