#include "app/lifecycle/ServerRevival.h"

#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"

namespace app
{

LaunchOutcome relaunchServer(const QString& programFile, ProcessLauncher& launcher)
{
    const QString folder = programFolder(programFile);
    rewriteOptionFile(folder, forwardSlashForm(folder));
    const Command start = startCommand(folder);
    return launcher.launch(start.program, start.parameters, folder);
}

} // namespace app
