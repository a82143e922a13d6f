#include "app/lifecycle/ServerCommands.h"

#include <QProcess>

namespace app
{

Command startCommand(const QString& folder)
{
    // A double quote within the quoted name is written as three, which the
    // splitting of the parameter text turns back into one.
    QString quoted = folder;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return {folder + QStringLiteral("mysqld-max"),
            QStringLiteral("--defaults-file=\"") + quoted + QStringLiteral("my.cnf\"")};
}

Command stopCommand(const QString& folder, int port)
{
    return {folder + QStringLiteral("mysqladmin"), QStringLiteral("-u root --port=%1 shutdown").arg(port)};
}

QStringList DetachedLauncher::arguments(const QString& parameters)
{
    return QProcess::splitCommand(parameters);
}

LaunchOutcome DetachedLauncher::launch(const QString& program, const QString& parameters,
                                       const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments(parameters));
    process.setWorkingDirectory(workingFolder);
    if (process.startDetached())
        return {};
    return {false, process.errorString()};
}

} // namespace app
