#include "app/lifecycle/ServerCommands.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace app
{

namespace
{
// A name between double quotes; a double quote within it is written as
// three, which the splitting of the parameter text turns back into one.
QString quoted(QString name)
{
    name.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}
} // namespace

Command startCommand(const QString& folder, const QString& socket)
{
    return {folder + QStringLiteral("mysqld-max"), QStringLiteral("--defaults-file=") +
                                                       quoted(folder + QStringLiteral("my.cnf")) +
                                                       QStringLiteral(" --socket=") + quoted(socket)};
}

Command stopCommand(const QString& folder, const QString& socket)
{
    return {folder + QStringLiteral("mysqladmin"),
            QStringLiteral("-u root --socket=") + quoted(socket) + QStringLiteral(" shutdown")};
}

QStringList SystemLauncher::arguments(const QString& parameters)
{
    return QProcess::splitCommand(parameters);
}

LaunchOutcome SystemLauncher::launch(const QString& program, const QString& parameters,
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

LaunchOutcome SystemLauncher::launchServer(const QString& program, const QString& parameters,
                                           const QString& workingFolder)
{
    for (qsizetype i = m_children.size() - 1; i >= 0; --i) {
        if (m_children[i]->state() == QProcess::NotRunning)
            delete m_children.takeAt(i);
    }
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments(parameters));
    process->setWorkingDirectory(workingFolder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        // Sent when this program ends, however it ends; a program that has
        // ended before this line ran has not sent it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        // Out of the terminal's reach (Ctrl+C, Ctrl+Z, a closed terminal
        // reach the program, which ends its server itself).
        ::setpgid(0, 0);
    });
    process->start();
    if (!process->waitForStarted(30000)) {
        const QString error = process->errorString();
        delete process;
        return {false, error};
    }
    m_children.append(process);
    return {};
}

namespace
{
// The command of the exit handler, ready to run: at exit no Qt object is to
// be relied on.
struct ExitCommand {
    bool armed = false;
    std::string folder;
    std::vector<std::string> arguments;
};

ExitCommand& exitCommand()
{
    static ExitCommand* command = new ExitCommand;
    return *command;
}

void runExitCommand()
{
    const ExitCommand& command = exitCommand();
    if (!command.armed || command.arguments.empty())
        return;
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child outlives this process, which is ending.
    if (::fork() == 0) {
        if (::chdir(command.folder.c_str()) == 0)
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}
} // namespace

void SystemLauncher::setExitCommand(const Command* command, const QString& workingFolder)
{
    static const bool registered = std::atexit(&runExitCommand) == 0;
    Q_UNUSED(registered);
    ExitCommand& exit = exitCommand();
    exit.armed = false;
    if (!command)
        return;
    exit.folder = QFile::encodeName(workingFolder).toStdString();
    exit.arguments = {QFile::encodeName(command->program).toStdString()};
    for (const QString& argument : arguments(command->parameters))
        exit.arguments.push_back(QFile::encodeName(argument).toStdString());
    exit.armed = true;
}

SystemLauncher::~SystemLauncher()
{
    // A QProcess ends its process when it is deleted: a server still running
    // is stopped by the stop command, or by its launcher when this program
    // ends.
    for (QProcess* child : std::as_const(m_children)) {
        if (child->state() == QProcess::NotRunning)
            delete child;
    }
}

} // namespace app
