#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QProcess;

namespace app
{

// A program to start and its parameters as one command-line text.
struct Command {
    QString program;
    QString parameters;
};

// The server start: "<folder>mysqld-max" with
// --defaults-file="<folder>my.cnf" --socket="<socket>" (the folder in
// native form): the server listens on that socket and on nothing else,
// whatever the option file says.
Command startCommand(const QString& folder, const QString& socket);

// The server stop: "<folder>mysqladmin" with -u root --socket="<socket>"
// shutdown. It reaches the server that was started on the socket, whatever
// the option file says.
Command stopCommand(const QString& folder, const QString& socket);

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
    // The server's launcher, which lives as long as the server and stops it
    // when this program ends. Started as launch() starts a program unless a
    // launcher ties it to this program.
    virtual LaunchOutcome launchServer(const QString& program, const QString& parameters,
                                       const QString& workingFolder)
    {
        return launch(program, parameters, workingFolder);
    }
    // The command to issue should this program end by exit() before it is
    // taken back (nullptr): the toolkit ends the program so when its display
    // is lost. Issues nothing unless a launcher does it.
    virtual void setExitCommand(const Command* command, const QString& workingFolder)
    {
        Q_UNUSED(command);
        Q_UNUSED(workingFolder);
    }
};

// Starts the programs in the working folder, their parameter text split into
// arguments the way a shell would (double quotes group and are removed). A
// program that is missing or may not be run is not started, and the outcome
// says why.
//
// launch() starts a program detached from this one (the stop command must
// reach the server after this program has ended). launchServer() starts it
// as a child of this program, in a process group of its own, that is sent
// SIGTERM as soon as this program ends, however it ends (killed or crashed
// included): the server's launcher then stops the server. Such a child is
// never ended by this object.
class SystemLauncher : public ProcessLauncher
{
public:
    SystemLauncher() = default;
    ~SystemLauncher() override;
    SystemLauncher(const SystemLauncher&) = delete;
    SystemLauncher& operator=(const SystemLauncher&) = delete;

    LaunchOutcome launch(const QString& program, const QString& parameters,
                         const QString& workingFolder) override;
    LaunchOutcome launchServer(const QString& program, const QString& parameters,
                               const QString& workingFolder) override;
    // The command is started detached, as launch() starts it, from an exit
    // handler of the process.
    void setExitCommand(const Command* command, const QString& workingFolder) override;

    // The arguments the program receives for a parameter text.
    static QStringList arguments(const QString& parameters);

private:
    QList<QProcess*> m_children;
};

} // namespace app
