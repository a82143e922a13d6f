#include "app/lifecycle/ServerLifecycle.h"

#include "app/lifecycle/DataFolder.h"
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "app/lifecycle/ServerLog.h"
#include "app/lifecycle/StartFailure.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/Settings.h"
#include "store/Vzaumod.h"

#include <QTcpSocket>

namespace app
{

QString databaseFailureMessage()
{
    return QStringLiteral("Нет доступа к базе данных. Это может быть следствием различных причин (включая "
                          "загрузку центрального процессора). При запуске программы закройте ВСЕ другие "
                          "приложения! При повторной ошибке, обратитесь к разработчикам: ") +
           store::contactAddress();
}

QString databaseFailureMessage(const QString& cause)
{
    if (cause.isEmpty())
        return databaseFailureMessage();
    return databaseFailureMessage() + QStringLiteral("\n\n") + cause;
}

namespace
{

// Whether anything accepts connections on the port (no database talk).
bool portAnswers(const QString& host, int port)
{
    QTcpSocket socket;
    socket.connectToHost(host, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

} // namespace

ServerLifecycle::ServerLifecycle(QString programFile, ProcessLauncher& launcher,
                                 store::Connection& connection, store::Query& checkQuery, Options options,
                                 Clock clock)
    : m_programFile(std::move(programFile)), m_launcher(launcher), m_connection(connection),
      m_checkQuery(checkQuery), m_options(options), m_clock(std::move(clock))
{
}

ServerLifecycle::ServerLifecycle(QString programFile, ProcessLauncher& launcher,
                                 store::Connection& connection, store::Query& checkQuery)
    : ServerLifecycle(std::move(programFile), launcher, connection, checkQuery, Options())
{
}

ServerLifecycle::StartResult ServerLifecycle::startStep()
{
    m_checkError.clear();
    m_cause.clear();
    m_foreign = false;
    m_connected = false;
    const QString folder = programFolder(m_programFile);
    const QString data = dataFolderOf(folder);

    // Before anything is changed or launched.
    if (portHeldByAnother(data)) {
        m_foreign = true;
        return StartResult::CheckFailed;
    }

    rewriteOptionFile(folder, forwardSlashForm(folder));

    m_log = errorLogOf(data);
    m_logStart = errorLogSize(m_log);
    const Command start = startCommand(folder);
    const LaunchOutcome launched = m_launcher.launch(start.program, start.parameters, folder);
    if (!launched.started) {
        m_checkError = launched.error;
        m_cause = cause::launchFailed(start.program, launched.error);
        return StartResult::CheckFailed;
    }

    waitMs(startWaitMs, m_clock);

    if (checkConnection(data))
        return StartResult::Ready;
    // The server never answered: what its folder, its log and its launcher tell.
    if (!m_connected && m_cause.isEmpty())
        m_cause = startFailureCause(data, errorLogSince(m_log, m_logStart), m_connection.settings().port);
    return StartResult::CheckFailed;
}

void ServerLifecycle::stopStep()
{
    // The port's server belongs to another program folder.
    if (m_foreign)
        return;
    const QString folder = programFolder(m_programFile);
    const Command stop = stopCommand(folder, m_options.stopPort);
    const LaunchOutcome launched = m_launcher.launch(stop.program, stop.parameters, folder);
    if (!launched.started)
        qCWarning(lcServer, "The stop command %s could not be run: %s", qUtf8Printable(stop.program),
                  qUtf8Printable(launched.error));
}

bool ServerLifecycle::waitServerGone(quint32 ms)
{
    if (m_foreign)
        return true;
    const QString data = dataFolderOf(programFolder(m_programFile));
    const quint32 start = m_clock.counter();
    while (folderServerRuns(data)) {
        if (ticksSince(start, m_clock.counter()) >= ms)
            return false;
        waitMs(m_options.retryIntervalMs, m_clock);
    }
    return true;
}

bool ServerLifecycle::portHeldByAnother(const QString& dataFolder)
{
    const store::ConnectionSettings settings = m_connection.settings();
    if (!portAnswers(store::tcpHost(settings.host), settings.port))
        return false;
    // Ask whoever answers where it works, without waiting long for an answer.
    store::ConnectionSettings quick = settings;
    quick.connectTimeout = 2;
    quick.readTimeout = 2;
    quick.writeTimeout = 2;
    store::Connection probe(quick);
    try {
        probe.open();
        const QString theirs = probe.dataFolder();
        if (sameFolder(theirs, dataFolder))
            return false;
        m_checkError = QStringLiteral("The server on port %1 works out of %2").arg(settings.port).arg(theirs);
        m_cause = cause::portHeldByAnotherCopy(settings.port);
    } catch (const store::DbFailure& e) {
        // The folder's own server on its way out may refuse new sessions.
        if (folderServerRuns(dataFolder)) {
            qCInfo(lcServer).noquote()
                << "the folder's own server on port" << settings.port << "refused a session:" << e.message();
            return false;
        }
        m_checkError = e.message();
        m_cause = cause::portHeldByAnotherProgram(settings.port);
    }
    return true;
}

bool ServerLifecycle::checkConnection(const QString& dataFolder)
{
    const quint32 firstTry = m_clock.counter();
    while (!tryConnect()) {
        if (!m_options.retry || ticksSince(firstTry, m_clock.counter()) >= m_options.retryLimitMs ||
            startAbandoned())
            return false;
        waitMs(m_options.retryIntervalMs, m_clock);
    }
    m_connected = true;
    try {
        // A server of another program folder that took the port meanwhile
        // is left alone.
        const QString theirs = m_connection.dataFolder();
        if (!sameFolder(theirs, dataFolder)) {
            m_connection.close();
            m_foreign = true;
            const int port = m_connection.settings().port;
            m_checkError = QStringLiteral("The server on port %1 works out of %2").arg(port).arg(theirs);
            m_cause = cause::portHeldByAnotherCopy(port);
            return false;
        }
        // The check query's first row is enough to tell that the table can
        // be read; the holder window reads the rest if it ever shows them.
        m_checkQuery.openSql({store::vzaumod::checkFirstRowStatement()});
    } catch (const store::DbFailure& e) {
        m_checkError = e.message();
        return false;
    }
    m_checkError.clear();
    return true;
}

bool ServerLifecycle::startAbandoned() const
{
    return app::startAbandoned(errorLogSince(m_log, m_logStart));
}

bool ServerLifecycle::tryConnect()
{
    try {
        m_connection.open();
        return true;
    } catch (const store::DbFailure& e) {
        m_checkError = e.message();
        return false;
    }
}

} // namespace app
