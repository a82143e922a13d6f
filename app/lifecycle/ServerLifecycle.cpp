#include "app/lifecycle/ServerLifecycle.h"

#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
#include "store/Settings.h"
#include "store/Vzaumod.h"

namespace app
{

QString databaseFailureMessage()
{
    return QStringLiteral("Нет доступа к базе данных. Это может быть следствием различных причин (включая "
                          "загрузку центрального процессора). При запуске программы закройте ВСЕ другие "
                          "приложения! При повторной ошибке, обратитесь к разработчикам: ") +
           store::contactAddress();
}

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
    const QString folder = programFolder(m_programFile);
    const QString forward = forwardSlashForm(folder);

    rewriteOptionFile(folder, forward);

    const Command start = startCommand(folder);
    m_launcher.launch(start.program, start.parameters, folder);

    waitMs(startWaitMs, m_clock);

    return checkConnection() ? StartResult::Ready : StartResult::CheckFailed;
}

void ServerLifecycle::stopStep()
{
    const QString folder = programFolder(m_programFile);
    const Command stop = stopCommand(folder, m_options.stopPort);
    m_launcher.launch(stop.program, stop.parameters, folder);
}

bool ServerLifecycle::checkConnection()
{
    const quint32 firstTry = m_clock.counter();
    while (!tryConnect()) {
        if (!m_options.retry || ticksSince(firstTry, m_clock.counter()) >= m_options.retryLimitMs)
            return false;
        waitMs(m_options.retryIntervalMs, m_clock);
    }
    try {
        m_checkQuery.openSql({store::vzaumod::checkStatement()});
    } catch (const store::DbError& e) {
        m_checkError = e.message();
        return false;
    }
    m_checkError.clear();
    return true;
}

bool ServerLifecycle::tryConnect()
{
    try {
        m_connection.open();
        return true;
    } catch (const store::DbError& e) {
        m_checkError = e.message();
        return false;
    }
}

} // namespace app
