#pragma once

#include "app/lifecycle/ServerCommands.h"
#include "app/lifecycle/Wait.h"
#include "store/Settings.h"

#include <QString>
#include <functional>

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
// The server listens on one Unix socket in the user's own folder and on no
// network port (serverSocket()): no other account can reach it, and every
// program folder of every user has a server of its own. The local
// connection is pointed at that socket and at the data folder before
// anything else, so whatever path the start takes it talks to no server but
// this user's server of this folder (store/OwnServer.h). A server at the
// socket that cannot be proved so is neither used nor stopped.
//
// The server's launcher is tied to the program (ProcessLauncher::
// launchServer()): however the program ends, the server does not outlive it
// by more than a few seconds.
class ServerLifecycle
{
public:
    // The fixed time the server is given to come up before the first check.
    static constexpr quint32 startWaitMs = 2500;

    struct Options {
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
        // Looked at throughout the waits: once it returns true (the program
        // was asked to end meanwhile) the start step ends at once.
        std::function<bool()> abandon;
    };

    // Abandoned: the start step ended early through Options::abandon.
    enum class StartResult { Ready, CheckFailed, Abandoned };

    // programFile: the full path of the running program file. The connection
    // and the check query belong to the caller and stay open after a
    // successful start. A connection to the program's own server
    // (ConnectionSettings::ownServer) is pointed at the folder's server by
    // the start step; any other is used as it is (tests hand in their own
    // servers).
    ServerLifecycle(QString programFile, ProcessLauncher& launcher, store::Connection& connection,
                    store::Query& checkQuery, Options options, Clock clock = Clock::system());
    ServerLifecycle(QString programFile, ProcessLauncher& launcher, store::Connection& connection,
                    store::Query& checkQuery);

    // Points the connection at the folder's server, rewrites the option
    // file, issues the start command, waits startWaitMs and opens the
    // connection and the check query, reading its first row
    // (store::vzaumod::checkFirstRowStatement()). An OptionFileFailure is
    // thrown before anything is launched. A failed start returns CheckFailed
    // with the database layer's message (or the system's, when the start
    // command could not be run) in checkError() and, where it can be told,
    // the cause in failureCause(); a user without a folder of their own for
    // the socket and a start command that cannot be run fail at once,
    // without the wait.
    StartResult startStep();

    // Issues the stop command and returns at once; issues nothing when the
    // server at the socket was found not to be the folder's own. A stop
    // command that cannot be run is logged.
    void stopStep();

    // After the stop step: waits until the program folder's server has ended
    // (it has let go of its data folder), for up to ms, dispatching events.
    // Returns whether it has.
    bool waitServerGone(quint32 ms);

    QString checkError() const { return m_checkError; }
    // The database failure message with the cause below it.
    QString failureMessage() const { return databaseFailureMessage(m_cause); }
    // The socket the folder's server listens on (known once the start step
    // has begun; empty when the user has no folder for it).
    QString socket() const { return m_socket; }

    // For tests only: the program does not use what follows.
    // The cause of a failed start in words for the physician; empty when it
    // is not known or the start succeeded.
    QString failureCause() const { return m_cause; }
    // False when the server at the socket was not the folder's own.
    bool stopsServer() const { return !m_foreign; }

private:
    bool checkConnection(const QString& dataFolder);
    bool startAbandoned() const;
    bool tryConnect();
    bool abandoned() const;
    bool wait(quint32 ms);

    QString m_programFile;
    ProcessLauncher& m_launcher;
    store::Connection& m_connection;
    store::Query& m_checkQuery;
    Options m_options;
    Clock m_clock;
    QString m_socket;
    QString m_checkError;
    QString m_cause;
    QString m_log;
    qint64 m_logStart = 0;
    bool m_foreign = false;
    bool m_connected = false;
};

} // namespace app
