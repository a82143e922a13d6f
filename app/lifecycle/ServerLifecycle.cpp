/*
 * Runs the program folder's private database server for one run. startStep() resets the per-start
 * state, derives the socket from the data folder, points an own-server connection at it, rewrites
 * the option file, notes the error log's size and launches the server. It then registers the stop
 * command as exit command, waits, and has checkConnection() retry the connect until the limit, the
 * abandon callback or the log ends it. m_foreign, m_cause and m_checkError carry what the start
 * learned to stopStep(), waitServerGone() and the getters. stopStep() falls back to deriving the
 * socket itself when no start has set it.
 */
#include "app/lifecycle/ServerLifecycle.h"

#include "app/lifecycle/DataFolder.h"
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "app/lifecycle/ServerLog.h"
#include "app/lifecycle/StartFailure.h"
#include "app/lifecycle/UserFolder.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/OwnServer.h"
#include "store/Query.h"
#include "store/Settings.h"
#include "store/Vzaumod.h"

namespace app
{

// The fixed text is followed directly by the contact address, with no separator added here.
QString databaseFailureMessage()
{
    return QStringLiteral("Нет доступа к базе данных. Это может быть следствием различных причин (включая "
                          "загрузку центрального процессора). При запуске программы закройте ВСЕ другие "
                          "приложения! При повторной ошибке, обратитесь к разработчикам: ") +
           store::contactAddress();
}

QString databaseFailureMessage(const QString& cause)
{
    // An empty cause gives the bare message, so no trailing blank paragraph is shown.
    if (cause.isEmpty())
        return databaseFailureMessage();
    return databaseFailureMessage() + QStringLiteral("\n\n") + cause;
}

ServerLifecycle::ServerLifecycle(QString programFile, ProcessLauncher& launcher,
                                 store::Connection& connection, store::Query& checkQuery, Options options,
                                 Clock clock)
    : m_programFile(std::move(programFile)), m_launcher(launcher), m_connection(connection),
      m_checkQuery(checkQuery), m_options(options), m_clock(std::move(clock))
{
}

// Delegates with default Options (retry on, 10000 ms limit, 100 ms interval, no abandon callback)
// and the header's default system clock.
ServerLifecycle::ServerLifecycle(QString programFile, ProcessLauncher& launcher,
                                 store::Connection& connection, store::Query& checkQuery)
    : ServerLifecycle(std::move(programFile), launcher, connection, checkQuery, Options())
{
}

ServerLifecycle::StartResult ServerLifecycle::startStep()
{
    // Every result of an earlier start is cleared, so a repeated start step decides anew whether
    // the server is foreign and what the cause is.
    m_checkError.clear();
    m_cause.clear();
    m_foreign = false;
    m_connected = false;
    const QString folder = programFolder(m_programFile);
    const QString data = dataFolderOf(folder);
    // Empty when none of the user folders gives a usable socket path; the connection is still
    // repointed below before that is checked.
    m_socket = serverSocket(data);

    // Before anything else: whatever happens next, the local connection
    // talks to no server but the folder's own.
    store::ConnectionSettings settings = m_connection.settings();
    // Only connections to the program's own server are repointed; any other connection is used
    // with the settings it came with.
    if (settings.ownServer) {
        settings.socket = m_socket;
        settings.serverFolder = data;
        m_connection.setSettings(settings);
    }
    if (m_socket.isEmpty()) {
        m_checkError = QStringLiteral("No folder of the user's own for the server's socket");
        m_cause = cause::noUserFolder();
        return StartResult::CheckFailed;
    }

    // An OptionFileFailure thrown here leaves startStep before anything is launched.
    rewriteOptionFile(folder, forwardSlashForm(folder), m_socket);

    m_log = errorLogOf(data);
    // Taken before the launch so that errorLogSince() later returns only the lines this start
    // wrote.
    m_logStart = errorLogSize(m_log);
    const Command start = startCommand(folder, m_socket);
    const LaunchOutcome launched = m_launcher.launchServer(start.program, start.parameters, folder);
    if (!launched.started) {
        m_checkError = launched.error;
        m_cause = cause::launchFailed(start.program, launched.error);
        return StartResult::CheckFailed;
    }
    // Should the program end without its exit sequence (the toolkit ends it
    // when the display is lost), the stop command is issued all the same.
    const Command stop = stopCommand(folder, m_socket);
    m_launcher.setExitCommand(&stop, folder);

    // wait() returns false only when the abandon callback said so during the fixed wait.
    if (!wait(startWaitMs))
        return StartResult::Abandoned;

    if (checkConnection(data))
        return StartResult::Ready;
    // A check that failed while the abandon callback had turned true is reported as Abandoned, not
    // as a failure.
    if (abandoned())
        return StartResult::Abandoned;
    // The server never answered: what its folder, its log and its launcher tell.
    if (!m_connected && m_cause.isEmpty())
        m_cause = startFailureCause(data, errorLogSince(m_log, m_logStart), m_socket);
    return StartResult::CheckFailed;
}

void ServerLifecycle::stopStep()
{
    // The registered stop command is withdrawn first, also on the paths below that issue nothing.
    m_launcher.setExitCommand(nullptr, QString());
    // The server at the socket is not the folder's own.
    if (m_foreign)
        return;
    const QString folder = programFolder(m_programFile);
    // Recomputes the socket when no start step has set one.
    const QString socket = m_socket.isEmpty() ? serverSocket(dataFolderOf(folder)) : m_socket;
    if (socket.isEmpty()) {
        qCWarning(lcServer, "No stop command: the user has no folder of their own for the server's socket");
        return;
    }
    const Command stop = stopCommand(folder, socket);
    // launch(), not launchServer(): the stop command is not tied to the program like the server
    // is.
    const LaunchOutcome launched = m_launcher.launch(stop.program, stop.parameters, folder);
    if (!launched.started)
        qCWarning(lcServer, "The stop command %s could not be run: %s", qUtf8Printable(stop.program),
                  qUtf8Printable(launched.error));
}

bool ServerLifecycle::waitServerGone(quint32 ms)
{
    // Nothing was stopped, so there is nothing to wait for.
    if (m_foreign)
        return true;
    const QString data = dataFolderOf(programFolder(m_programFile));
    const quint32 start = m_clock.counter();
    // The time is checked before each pause: with ms 0 a running server gives false at once; with
    // ms 500 and the default interval the folder is polled about five times.
    while (folderServerRuns(data)) {
        if (ticksSince(start, m_clock.counter()) >= ms)
            return false;
        waitMs(m_options.retryIntervalMs, m_clock);
    }
    return true;
}

bool ServerLifecycle::checkConnection(const QString& dataFolder)
{
    // The retry limit is counted from the first try, which comes after the fixed start wait.
    const quint32 firstTry = m_clock.counter();
    while (!tryConnect()) {
        // With the defaults this gives up to about a hundred retries. It stops early when
        // tryConnect() found a foreign server, when retries are off, or when the log since the
        // start shows the server gave up.
        if (m_foreign || !m_options.retry ||
            ticksSince(firstTry, m_clock.counter()) >= m_options.retryLimitMs || startAbandoned())
            return false;
        // A false wait means the abandon callback turned true; startStep() then returns Abandoned.
        if (!wait(m_options.retryIntervalMs))
            return false;
    }
    // Set before the folder check so that startStep() does not replace the message below with a
    // cause read from the log.
    m_connected = true;
    try {
        // A server of another program folder is left alone.
        const QString theirs = m_connection.dataFolder();
        if (!store::sameFolder(theirs, dataFolder)) {
            // The foreign server is disconnected and never used; m_foreign also keeps stopStep()
            // from stopping it.
            m_connection.close();
            m_foreign = true;
            m_checkError =
                QStringLiteral("The server works out of %1, not out of %2").arg(theirs, dataFolder);
            m_cause = cause::notOwnServer(m_socket);
            return false;
        }
        // The check query's first row is enough to tell that the table can
        // be read; the holder window reads the rest if it ever shows them.
        m_checkQuery.openSql({store::vzaumod::checkFirstRowStatement()});
    } catch (const store::DbFailure& e) {
        m_checkError = e.message();
        return false;
    }
    // Clears a message left over from failed connects before the successful one.
    m_checkError.clear();
    return true;
}

bool ServerLifecycle::startAbandoned() const
{
    // Re-reads the log since the start (at most 256 KiB) on each retry.
    return app::startAbandoned(errorLogSince(m_log, m_logStart));
}

bool ServerLifecycle::tryConnect()
{
    try {
        m_connection.open();
        return true;
    } catch (const store::DbFailure& e) {
        m_checkError = e.message();
        // Not this user's server of this folder: waiting longer cannot
        // help, and it is not stopped either.
        if (e.nativeCode() == QLatin1String(store::notOwnServerCode)) {
            m_foreign = true;
            m_cause = cause::notOwnServer(m_socket);
        }
        return false;
    }
}

bool ServerLifecycle::abandoned() const
{
    // An empty callback counts as never abandoned.
    return m_options.abandon && m_options.abandon();
}

bool ServerLifecycle::wait(quint32 ms)
{
    // The abandon callback is looked at throughout the wait, so the wait can end early.
    return waitMs(ms, m_clock, [this] { return abandoned(); });
}

} // namespace app
