#pragma once

#include "store/DbFailure.h"
#include "store/Settings.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class QSqlError;
struct st_mysql;

namespace store
{

class SpaceWatch;

// One database connection with fixed settings. Opening is explicit, or
// implicit when a statement is run on it while it is closed. Every session
// runs with auto-commit on, whatever the server's default: a statement that
// succeeded is committed.
class Connection
{
public:
    explicit Connection(ConnectionSettings settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& settings() const { return m_settings; }

    // Throws DbFailure with the client library's message when the server
    // cannot be reached. The program's own server (ownServer) is reached
    // only through its socket, and nothing is sent before the server there
    // is proved to be this user's, working out of the data folder named in
    // the settings; otherwise the failure carries store::notOwnServerCode.
    void open();
    void close();
    bool isOpen() const;

    // Makes the connection ready for the next statement (every statement
    // passes here): opens it when it is closed, and opens it anew when the
    // server has dropped it (restarted, closed it after its idle time, or
    // the network broke it). Finding that out sends nothing: the client
    // library has already given the connection up, or the server has closed
    // its end. So only a connection known to be gone is opened anew, before
    // anything is sent on it, and no statement is ever sent twice. When the
    // server cannot be reached the failure is thrown, and the next statement
    // tries again.
    void prepare();

    // A transaction: the statements until commit() take effect together or
    // not at all (see store::Transaction). A connection lost inside one is
    // not opened anew before the transaction has ended: the statements that
    // follow would no longer belong to it, so they fail.
    void beginTransaction();
    void commit();
    // Undoes the open transaction; nothing to do when the connection was lost
    // (the server undid it). Never throws: a failure is logged.
    void rollback();

    // Brings the program's own server back when, after the connection to it
    // was lost, it no longer answers (it stopped during the run). It starts
    // the server and returns; the connection then waits for the server to
    // answer, local::reviveWaitMs at most. Returns false when it could not
    // start it. Not called while the disk is full: the server could not
    // start then.
    using Revival = std::function<bool()>;
    void setRevival(Revival revival) { m_revival = std::move(revival); }

    // A statement runs on the connection while an object of this kind lives
    // (every statement passes here once the connection is ready). On the
    // program's own server, a statement that waits for disk space is no
    // longer waited for (store::SpaceWatch): it fails as one refused for
    // space, and the connection is opened anew for the next one.
    class Running
    {
    public:
        explicit Running(Connection& connection);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Connection& m_connection;
    };

    // Before a large write on the program's own server (rows pulled into the
    // interaction table): throws the failure of a full disk when the disk
    // beside the data folder has too little room left for `bytes` more, the
    // pages the server still holds unwritten (its Aria page cache), and a
    // reserve of local::lowDiskSpace. An Aria table that finds the disk full
    // does not fail but waits until space is freed (store::SpaceWatch), and
    // holds the table meanwhile: so such a write is not begun. Does nothing on any other connection, or where
    // the free space cannot be read.
    void ensureRoom(qint64 bytes);

    // The failure to throw for an error of the database layer on this
    // connection: its message, or where the program's own server ran out of
    // disk space, the words that say so and name the data folder (the
    // layer's message goes to the log).
    DbFailure failure(const QSqlError& error) const;

    // The data folder the server works out of, as it named it (usually with
    // a trailing slash) when the connection was last opened.
    QString dataFolder() const { return m_dataFolder; }

    QSqlDatabase database() const;
    // The client library's handle of the open connection; null while none is
    // open (or the driver is not MariaDB's).
    st_mysql* clientHandle() const;

    // For tests only: the program does not use what follows.
    // Closes the connection; the next opening uses these settings.
    void setSettings(const ConnectionSettings& settings);
    // Whether the server has dropped the connection while it is open here.
    bool lost() const;
    bool inTransaction() const { return m_inTransaction; }

private:
    void proveOwnServer() const;
    void openAgain();
    void waitForServer();
    QString where() const;

    ConnectionSettings m_settings;
    QString m_name;
    QString m_dataFolder;
    Revival m_revival;
    // On the program's own server: stops waiting for statements that wait for disk space.
    std::unique_ptr<SpaceWatch> m_spaceWatch;
    // The statement that ran last was given up so.
    bool m_gaveUpForSpace = false;
    // The size of the server's Aria page cache, -1 until asked.
    qint64 m_pageCacheBytes = -1;
    // The connection was lost and has not been opened again since.
    bool m_lost = false;
    bool m_inTransaction = false;
};

} // namespace store
