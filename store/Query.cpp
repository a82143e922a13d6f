/*
 * Runs SQL through a QSqlQuery on the Connection's database and exposes the result as a cursor
 * over text fields. Every run goes through run(), which closes any earlier result, prepares the
 * connection and executes while a Connection::Running guard is held. It then records the row and
 * column counts. execSql also raises a process-wide write counter.
 */
#include "store/Query.h"

#include "store/Connection.h"
#include "store/DbFailure.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace store
{

namespace
{
// The counter is shared by every Query in the process and is atomic, so writeCount sees increments
// made from any thread.
QAtomicInteger<quint64> writes;
} // namespace

Query::Query(Connection& connection) : m_connection(connection) {}

Query::~Query() = default;

void Query::close()
{
    m_query.reset();
    m_open = false;
    m_count = 0;
    m_columns = 0;
}

void Query::clearSql()
{
    m_lines.clear();
}

void Query::addLine(const QString& line)
{
    m_lines.append(line);
}

QString Query::sql() const
{
    return m_lines.join(QLatin1Char('\n'));
}

void Query::open()
{
    run(true);
}

quint64 Query::writeCount()
{
    return writes.loadAcquire();
}

void Query::execSql()
{
    // Counted before it runs: a statement that fails may still have written.
    writes.fetchAndAddOrdered(1);
    run(false);
    // A statement without rows leaves nothing to read.
    close();
}

void Query::setLines(const QStringList& lines)
{
    close();
    clearSql();
    for (const QString& line : lines)
        addLine(line);
}

void Query::openSql(const QStringList& lines)
{
    setLines(lines);
    open();
}

void Query::execSql(const QStringList& lines)
{
    setLines(lines);
    execSql();
}

void Query::run(bool expectRows)
{
    close();
    m_connection.prepare();
    auto query = std::make_unique<QSqlQuery>(m_connection.database());
    // The query is scrollable, so the cursor can return to the first row after the rows were
    // walked to count them, and readAll can rewind.
    query->setForwardOnly(false);
    bool ran = false;
    {
        // The guard lives only while exec runs. A failure becomes a DbFailure, which the
        // connection builds from the driver's error.
        const Connection::Running running(m_connection);
        ran = query->exec(sql());
    }
    if (!ran)
        throw m_connection.failure(query->lastError());
    if (expectRows) {
        if (!query->isSelect())
            throw DbFailure(QStringLiteral("The statement returned no result set"));
        m_count = query->size();
        if (m_count < 0) {
            // The driver could not tell; count by walking the buffered result.
            m_count = 0;
            while (query->next())
                ++m_count;
        }
        // On an empty result first() fails and leaves the cursor invalid, so eof() is true at
        // once.
        query->first();
    }
    // The shape of the result, taken once: reading it anew for every field
    // would rebuild the driver's record each time.
    m_columns = query->record().count();
    m_query = std::move(query);
    m_open = true;
}

int Query::recordCount() const
{
    return m_open ? m_count : 0;
}

bool Query::eof() const
{
    return !m_query || !m_query->isValid();
}

void Query::first()
{
    if (m_query)
        m_query->first();
}

void Query::next()
{
    if (m_query && m_query->isValid())
        m_query->next();
}

int Query::columnCount() const
{
    return m_query ? m_columns : 0;
}

QString Query::field(int position) const
{
    if (eof() || position < 0 || position >= m_columns)
        return QString();
    return m_query->value(position).toString();
}

QString Query::fieldByName(const QString& name) const
{
    if (!m_query)
        return QString();
    // indexOf gives -1 for an unknown name, and field() turns that into the empty text.
    return field(m_query->record().indexOf(name));
}

QVector<QString> Query::readAll()
{
    QVector<QString> cells;
    if (!m_query)
        return cells;
    const int fields = m_columns;
    // Reserves room for every cell of the result up front: for 3 rows of 4 fields, 12 cells.
    cells.reserve(qsizetype(m_count) * fields);
    for (bool row = m_query->first(); row; row = m_query->next()) {
        for (int i = 0; i < fields; ++i)
            cells.append(m_query->value(i).toString());
    }
    m_query->first();
    return cells;
}

QString Query::fieldName(int position) const
{
    return m_query ? m_query->record().fieldName(position) : QString();
}

} // namespace store
