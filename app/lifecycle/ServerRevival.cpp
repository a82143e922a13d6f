/*
 * Starts the folder's server again the way startStep() does: it rewrites the option file and
 * issues the start command. It returns the launcher's outcome at once, without waiting.
 */
#include "app/lifecycle/ServerRevival.h"

#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"

namespace app
{

LaunchOutcome relaunchServer(const QString& programFile, const QString& socket, ProcessLauncher& launcher)
{
    const QString folder = programFolder(programFile);
    rewriteOptionFile(folder, forwardSlashForm(folder), socket);
    const Command start = startCommand(folder, socket);
    return launcher.launchServer(start.program, start.parameters, folder);
}

} // namespace app
