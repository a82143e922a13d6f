#include "app/lifecycle/ServerCommands.h"

#include <QProcess>

namespace app
{

Command startCommand(const QString& folder)
{
    return {folder + QStringLiteral("mysqld-max"),
            QStringLiteral("--defaults-file=\"") + folder + QStringLiteral("my.cnf\"")};
}

Command stopCommand(const QString& folder, int port)
{
    return {folder + QStringLiteral("mysqladmin"), QStringLiteral("-u root --port=%1 shutdown").arg(port)};
}

QStringList DetachedLauncher::arguments(const QString& parameters)
{
    return QProcess::splitCommand(parameters);
}

void DetachedLauncher::launch(const QString& program, const QString& parameters, const QString& workingFolder)
{
    QProcess::startDetached(program, arguments(parameters), workingFolder);
}

} // namespace app
