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

// The private database server of the program folder for the length of a run:
// the start step points its option file at the program folder, starts it,
// waits for it and checks that the interaction table can be read; the stop
// step asks it to shut down. Shows nothing: the caller reports failures.
class ServerLifecycle
{
public:
    // The fixed time the server is given to come up before the first check.
    static constexpr quint32 startWaitMs = 2500;

    struct Options {
        // The port the stop command names.
        int stopPort = store::local::port;
        // When the connection cannot be opened after the fixed wait, the
        // server may still be starting (a slow or busy machine): the connect
        // is then tried again every retryIntervalMs for up to retryLimitMs,
        // dispatching events in between. Only failing connects are retried;
        // once connected, a failing check query ends the check at once.
        bool retry = true;
        quint32 retryLimitMs = 10000;
        quint32 retryIntervalMs = 100;
    };

    enum class StartResult { Ready, CheckFailed };

    // programFile: the full path of the running program file. The connection
    // and the check query belong to the caller and stay open after a
    // successful start.
    ServerLifecycle(QString programFile, ProcessLauncher& launcher, store::Connection& connection,
                    store::Query& checkQuery, Options options, Clock clock = Clock::system());
    ServerLifecycle(QString programFile, ProcessLauncher& launcher, store::Connection& connection,
                    store::Query& checkQuery);

    // Rewrites the option file, issues the start command, waits startWaitMs
    // and opens the connection and the check query. An OptionFileError is
    // thrown before anything is launched; a failed check returns CheckFailed
    // with the database layer's message in checkError().
    StartResult startStep();

    // Issues the stop command and returns at once.
    void stopStep();

    QString checkError() const { return m_checkError; }

private:
    bool checkConnection();
    bool tryConnect();

    QString m_programFile;
    ProcessLauncher& m_launcher;
    store::Connection& m_connection;
    store::Query& m_checkQuery;
    Options m_options;
    Clock m_clock;
    QString m_checkError;
};

} // namespace app
