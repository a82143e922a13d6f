#pragma once

#include "app/lifecycle/ServerCommands.h"

#include <QString>

namespace app
{

// Starts the program folder's server again when it stopped during the run
// (a server that runs out of disk space while writing stops at once): the
// option file is pointed at the folder and the start command issued, as the
// start step does, and nothing is waited for. The local connection calls it
// before it is opened anew (store::Connection::setRevival()) and waits for
// the server itself. socket: the server's socket, as the start step found it.
// Throws OptionFileFailure when the option file cannot be rewritten; nothing
// is started then. Tells whether the start command could be run.
LaunchOutcome relaunchServer(const QString& programFile, const QString& socket, ProcessLauncher& launcher);

} // namespace app
