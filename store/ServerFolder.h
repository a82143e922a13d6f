#pragma once

#include <QString>

namespace store
{

class Connection;

// The data folder the server of the connection works in, as the server names
// it (usually with a trailing slash). Opens the connection when it is closed;
// throws DbError with the database layer's message.
QString serverDataFolder(Connection& connection);

} // namespace store
