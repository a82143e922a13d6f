/*
 * Reads the server's data folder with one query of @@datadir and returns it as text.
 */
#include "store/ServerFolder.h"

#include "store/Query.h"

namespace store
{

QString serverDataFolder(Connection& connection)
{
    Query query(connection);
    query.openSql({QStringLiteral("select @@datadir")});
    return query.field(0);
}

} // namespace store
