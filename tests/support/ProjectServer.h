#pragma once

#include "store/Settings.h"
#include "support/TestServer.h"

#include <QString>

// A throwaway stand-in for the project's server: a TestServer (free port,
// temporary folder) that also holds the database kestrum_adverse from
// server/schema.sql and the program's account kestrum_quellmar with exactly
// the rights of server/grants.sql. With Content::Demo it is filled like the
// demo server of scripts/project-server.sh: the sample (db/sample-data.sql)
// and then server/demo-data.sql.
//
//     ProjectServer project(ProjectServer::Content::Empty);
//     REQUIRE_SERVER(project);
//     store::Connection remote(project.settings());           // the remote account
//     project.run("INSERT INTO `vzaumod` ...");                // seed as root
//     store::Connection root(project.rootSettings());         // inspect as root
class ProjectServer
{
public:
    enum class Content { Empty, Demo };

    // serverOptions: further lines of the server's [mysqld] group (a server
    // set up unlike the usual, autocommit=0 say), as TestServer takes them.
    explicit ProjectServer(Content content = Content::Empty, const QStringList& serverOptions = {});
    ProjectServer(const ProjectServer&) = delete;
    ProjectServer& operator=(const ProjectServer&) = delete;

    // Empty when the server is up with its database; otherwise why it is not.
    QString error() const { return m_error; }
    bool isUp() const { return m_error.isEmpty(); }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_server.port(); }
    static QString database() { return QStringLiteral("kestrum_adverse"); }
    static QString user() { return QStringLiteral("kestrum_quellmar"); }
    static QString password() { return QStringLiteral("8094"); }

    // The program's account on kestrum_adverse: what its remote connection uses.
    store::ConnectionSettings settings() const;
    // root on kestrum_adverse, for a test to seed and inspect the tables.
    store::ConnectionSettings rootSettings() const;

    // Runs SQL as root in kestrum_adverse through the command-line client
    // (several statements allowed). Returns the client's error text, empty on success.
    QString run(const QString& sql) const;
    QString runFile(const QString& path) const;
    // Empties vzaumod, info and mail of kestrum_adverse; the server numbers info and mail from 1 again.
    void clearTables() const;
    // Stops the server now (as if the network had gone).
    void stop() { m_server.stop(); }
    // Stops it and starts it again on the same data; returns why it did not come up.
    QString restart() { return m_server.restart(); }

    // The underlying server, which also holds an adverse_l with the program's schema.
    TestServer& server() { return m_server; }
    const TestServer& server() const { return m_server; }

private:
    TestServer m_server;
    QString m_error;
};
