#pragma once

#include "app/lifecycle/ServerCommands.h"
#include "app/lifecycle/Wait.h"
#include "store/Settings.h"

#include <QString>

namespace store
{
class Connection;
class Query;
} // namespace store

namespace app
{

// The text shown when the local database cannot be reached at start-up.
QString databaseFailureMessage();

// The same text with the cause of the failure, where one is known, in a
// paragraph of its own below it.
QString databaseFailureMessage(const QString& cause);

// The private database server of the program folder for the length of a run:
// the start step points its option file at the program folder, starts it,
// waits for it and checks that the interaction table can be read; the stop
// step asks it to shut down. Shows nothing: the caller reports failures.
//
// A server of another program folder is never used nor stopped: when the
// port answers for one (another copy of the program, of this user or of
// another), the start step fails at once, launching nothing, and the stop
// step issues no stop command.
class ServerLifecycle
{
public:
    // The fixed time the server is given to come up before the first check.
    static constexpr quint32 startWaitMs = 2500;

    struct Options {
        // The port the stop command names.
        int stopPort = store::local::port;
        // When the connection cannot be opened after the fixed wait, the
        // server may still be starting (a slow or busy machine, or the server
        // of the previous run still letting go of the data folder): the
        // connect is then tried again every retryIntervalMs for up to
        // retryLimitMs, dispatching events in between. Only failing connects
        // are retried, and only while the server's error log does not tell
        // that this start was given up; once connected, a failing check
        // query ends the check at once.
        bool retry = true;
        quint32 retryLimitMs = 10000;
        quint32 retryIntervalMs = 100;
    };

    enum class StartResult { Ready, CheckFailed };

    // programFile: the full path of the running program file. The connection
    // and the check query belong to the caller and stay open after a
    // successful start; the connection's port is the server's.
    ServerLifecycle(QString programFile, ProcessLauncher& launcher, store::Connection& connection,
                    store::Query& checkQuery, Options options, Clock clock = Clock::system());
    ServerLifecycle(QString programFile, ProcessLauncher& launcher, store::Connection& connection,
                    store::Query& checkQuery);

    // Looks whether the port is held by a server of another program folder,
    // rewrites the option file, issues the start command, waits startWaitMs
    // and opens the connection and the check query, reading its first row
    // (store::vzaumod::checkFirstRowStatement()). An OptionFileFailure is
    // thrown before anything is launched. A failed start returns CheckFailed
    // with the database layer's message (or the system's, when the start
    // command could not be run) in checkError() and, where it can be told,
    // the cause in failureCause(); a port held by another folder's server and
    // a start command that cannot be run fail at once, without the wait.
    StartResult startStep();

    // Issues the stop command and returns at once; issues nothing when the
    // port was found held by another folder's server. A stop command that
    // cannot be run is logged.
    void stopStep();

    // After the stop step: waits until the program folder's server has ended
    // (it has let go of its data folder), for up to ms, dispatching events.
    // Returns whether it has.
    bool waitServerGone(quint32 ms);

    QString checkError() const { return m_checkError; }
    // The database failure message with the cause below it.
    QString failureMessage() const { return databaseFailureMessage(m_cause); }

    // For tests only: the program does not use what follows.
    // The cause of a failed start in words for the physician; empty when it
    // is not known or the start succeeded.
    QString failureCause() const { return m_cause; }
    // False when the port was held by another program folder's server.
    bool stopsServer() const { return !m_foreign; }

private:
    bool portHeldByAnother(const QString& dataFolder);
    bool checkConnection(const QString& dataFolder);
    bool startAbandoned() const;
    bool tryConnect();

    QString m_programFile;
    ProcessLauncher& m_launcher;
    store::Connection& m_connection;
    store::Query& m_checkQuery;
    Options m_options;
    Clock m_clock;
    QString m_checkError;
    QString m_cause;
    QString m_log;
    qint64 m_logStart = 0;
    bool m_foreign = false;
    bool m_connected = false;
};

} // namespace app
