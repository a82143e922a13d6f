#include "store/RowStream.h"

#include "store/Connection.h"
#include "store/DbFailure.h"

#include <QCoreApplication>
#include <QSqlError>

#include <mysql.h>

#include <sys/socket.h>

namespace store
{

namespace
{

// The error as Qt's MySQL driver reports it (its text and its number), so
// that the message is the one a Query gives for the same failure.
QSqlError driverError(MYSQL* mysql, const char* what)
{
    return QSqlError(QStringLiteral("QMYSQL: ") + QCoreApplication::translate("QMYSQLResult", what),
                     QString::fromUtf8(mysql_error(mysql)), QSqlError::StatementError,
                     QString::number(mysql_errno(mysql)));
}

// Frees a result at every way out. An unbuffered result not read to its end
// is read to its end by the client library first, so that the connection can
// run its next statement. Without a handle (the connection was closed) it
// does nothing more.
struct ResultGuard {
    MYSQL* mysql;
    MYSQL_RES* result = nullptr;
    ~ResultGuard()
    {
        if (result)
            mysql_free_result(result);
        if (!mysql)
            return;
        // Further results of the statement (none is expected) are dropped too.
        while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0) {
            if (MYSQL_RES* more = mysql_use_result(mysql))
                mysql_free_result(more);
        }
    }
};

} // namespace

qint64 RowStream::read(Connection& connection, const QString& statement,
                       const std::function<void(const Row&)>& row, Rest rest)
{
    connection.prepare();
    MYSQL* mysql = connection.clientHandle();
    if (!mysql)
        throw DbFailure(QStringLiteral("The QMYSQL database driver is not available"));
    const QByteArray sql = statement.toUtf8();
    QSqlError error;
    qint64 count = 0;
    {
        const Connection::Running running(connection);
        if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
            error = driverError(mysql, "Unable to execute query");
        } else {
            ResultGuard guard{mysql};
            guard.result = mysql_use_result(mysql);
            if (!guard.result) {
                if (mysql_field_count(mysql) == 0)
                    throw DbFailure(QStringLiteral("The statement returned no result set"));
                error = driverError(mysql, "Unable to store result");
            } else {
                const unsigned int fields = mysql_num_fields(guard.result);
                try {
                    while (MYSQL_ROW fieldsOfRow = mysql_fetch_row(guard.result)) {
                        const unsigned long* lengths = mysql_fetch_lengths(guard.result);
                        row(Row(fieldsOfRow, lengths, fields));
                        ++count;
                    }
                } catch (...) {
                    if (rest == Rest::Abandoned) {
                        // Freeing the result would read the rest first: the
                        // socket is shut, so the rest ends at once, and the
                        // connection is given up. Closed, the socket is reset
                        // (no lingering): a server still sending would
                        // otherwise wait for its write time-out, holding its
                        // locks, against a window that never opens again.
                        const my_socket socket = mysql_get_socket(mysql);
                        const linger reset{1, 0};
                        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                        ::shutdown(socket, SHUT_RDWR);
                        mysql_free_result(guard.result);
                        guard.result = nullptr;
                        guard.mysql = nullptr;
                        connection.close();
                    }
                    throw;
                }
                // The end of the rows, or a failure on the way (the connection broke).
                if (mysql_errno(mysql) != 0)
                    error = driverError(mysql, "Unable to store result");
            }
        }
    }
    if (error.isValid())
        throw connection.failure(error);
    return count;
}

DistinctValues RowStream::distinctValues(Connection& connection, const QString& statement)
{
    DistinctValues::Builder values;
    read(connection, statement, [&values](const Row& row) { values.add(row.bytes(0)); });
    return values.finish();
}

} // namespace store
