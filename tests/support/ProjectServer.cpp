/*
 * Gives a test a MariaDB server that carries the project server's database and its restricted
 * account, built on a TestServer. The constructor loads the SQL files through TestServer::runFile
 * as root, and any failure is kept in m_error. settings() then describes the restricted account,
 * and rootSettings() describes root. run, runFile and clearTables all act on database().
 */
#include "support/ProjectServer.h"

ProjectServer::ProjectServer(Content content, const QStringList& serverOptions)
    : m_server(TestServer::Tuning::Test, serverOptions)
{
    // When the underlying server never came up, its reason becomes this object's error and no file
    // is loaded.
    if (!m_server.isUp()) {
        m_error = m_server.error();
        return;
    }
    // The same order as scripts/project-server.sh: tables, content, then the account.
    const QString src = TestServer::sourceDir();
    // Once a file has failed, each later load does nothing, so the error names the first failing
    // file rather than a later one that failed because of it.
    const auto load = [this](const QString& path, const QString& database) {
        if (!m_error.isEmpty())
            return;
        const QString why = m_server.runFile(path, database);
        if (!why.isEmpty())
            m_error = path + QStringLiteral(": ") + why;
    };
    // Run with mysql as the default database, because this file is what provides kestrum_adverse.
    load(src + QStringLiteral("/server/schema.sql"), QStringLiteral("mysql"));
    if (content == Content::Demo) {
        load(src + QStringLiteral("/db/sample-data.sql"), database());
        load(src + QStringLiteral("/server/demo-data.sql"), database());
    }
    load(src + QStringLiteral("/server/grants.sql"), QStringLiteral("mysql"));
}

store::ConnectionSettings ProjectServer::settings() const
{
    store::ConnectionSettings s;
    s.host = host();
    s.port = port();
    s.database = database();
    s.user = user();
    s.password = password();
    return s;
}

store::ConnectionSettings ProjectServer::rootSettings() const
{
    // Takes the underlying server's root TCP settings and only changes the database; no password
    // is added.
    store::ConnectionSettings s = m_server.settings();
    s.database = database();
    return s;
}

QString ProjectServer::run(const QString& sql) const
{
    return m_server.run(sql, database());
}

QString ProjectServer::runFile(const QString& path) const
{
    return m_server.runFile(path, database());
}

void ProjectServer::clearTables() const
{
    // A failure only produces a warning; the test goes on with whatever rows are left.
    const QString err =
        run(QStringLiteral("TRUNCATE TABLE `vzaumod`; TRUNCATE TABLE `info`; TRUNCATE TABLE `mail`;"));
    if (!err.isEmpty())
        qWarning("clearing the project server's tables failed: %s", qPrintable(err));
}
