#pragma once

#include "store/Settings.h"

#include <QSqlDatabase>
#include <QString>

namespace store
{

// One database connection with fixed settings. Opening is explicit, or
// implicit when a query is opened on it while it is closed.
class Connection
{
public:
    explicit Connection(ConnectionSettings settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& settings() const { return m_settings; }
    void setSettings(const ConnectionSettings& settings);

    // Throws DbError with the client library's message when the server cannot be reached.
    void open();
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;

private:
    ConnectionSettings m_settings;
    QString m_name;
};

} // namespace store
