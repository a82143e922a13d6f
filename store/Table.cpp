#include "store/Table.h"

#include "store/DbFailure.h"
#include "store/Query.h"

#include <utility>

namespace store
{

Table::Table(Connection& connection, Definition definition)
    : m_connection(connection), m_definition(std::move(definition))
{
}

void Table::open()
{
    if (m_open)
        return;
    Query ready(m_connection);
    ready.openSql({m_definition.readyStatement});
    m_open = true;
}

int Table::indexOf(const QString& field) const
{
    for (int i = 0; i < m_definition.fields.size(); ++i) {
        if (m_definition.fields.at(i).name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Table::append()
{
    if (!m_open)
        open();
    m_values.clear();
    for (const Field& f : m_definition.fields)
        m_values.append(f.integer ? QStringLiteral("0") : QString());
    m_appending = true;
}

void Table::setAsString(const QString& field, const QString& text)
{
    if (!m_appending)
        throw DbFailure(QStringLiteral("Cannot modify a table that is not in insert mode"));
    const int i = indexOf(field);
    if (i < 0)
        throw DbFailure(QStringLiteral("Field '%1' not found").arg(field));
    const Field& f = m_definition.fields.at(i);
    if (f.integer) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            throw DbFailure(QStringLiteral("'%1' is not a valid integer value").arg(text));
        m_values[i] = QString::number(value);
    } else {
        m_values[i] = f.size > 0 ? text.left(f.size) : text;
    }
}

void Table::post()
{
    if (!m_appending)
        throw DbFailure(QStringLiteral("Cannot post a table that is not in insert mode"));
    m_appending = false;
    if (!m_gathering) {
        insertOne(m_values);
        return;
    }
    m_waiting.append(m_values);
    for (const QString& value : std::as_const(m_values))
        m_waitingCharacters += value.size();
    if (m_waiting.size() >= m_definition.groupRows ||
        (m_definition.groupCharacters > 0 && m_waitingCharacters >= m_definition.groupCharacters))
        flush();
}

void Table::setGathering(bool on)
{
    if (on == m_gathering)
        return;
    m_gathering = on;
    m_rows = -1;
    if (!on)
        flush();
}

void Table::flush()
{
    QVector<QStringList> rows;
    rows.swap(m_waiting);
    m_waitingCharacters = 0;
    if (!rows.isEmpty())
        writeGroup(rows);
}

namespace
{
// The server itself refused the statement (its own error numbers lie outside
// 2000-2999, those of the client library): the connection is fine.
bool refusedByServer(const DbFailure& e)
{
    bool isNumber = false;
    const int code = e.nativeCode().toInt(&isNumber);
    return isNumber && code > 0 && (code < 2000 || code > 2999);
}
} // namespace

namespace
{
// What a row costs the disk at most, in bytes: a character of cp1251 text
// takes one, written to the table and to its log, with room for the rest.
qint64 diskBytes(qint64 characters)
{
    return 4 * characters + 64;
}
} // namespace

void Table::insertOne(const QStringList& values)
{
    qint64 characters = 0;
    for (const QString& value : values)
        characters += value.size();
    m_connection.ensureRoom(diskBytes(characters));
    Query insert(m_connection);
    insert.execSql({m_definition.insertStatement(values)});
    if (m_rows >= 0)
        ++m_rows;
}

qint64 Table::rowCount()
{
    Query count(m_connection);
    count.openSql({m_definition.countStatement});
    bool isNumber = false;
    const qint64 rows = count.field(0).toLongLong(&isNumber);
    if (!isNumber)
        throw DbFailure(QStringLiteral("The row count of the table cannot be read"));
    return rows;
}

void Table::writeGroup(const QVector<QStringList>& rows)
{
    if (rows.size() == 1 || !m_definition.insertRowsStatement || m_definition.countStatement.isEmpty()) {
        for (const QStringList& row : rows)
            insertOne(row);
        return;
    }
    qint64 characters = 0;
    for (const QStringList& row : rows) {
        for (const QString& value : row)
            characters += value.size();
    }
    m_connection.ensureRoom(diskBytes(characters));
    if (m_rows < 0)
        m_rows = rowCount();
    try {
        Query insert(m_connection);
        insert.execSql({m_definition.insertRowsStatement(rows)});
        m_rows += rows.size();
    } catch (const DbFailure& e) {
        // Refused for want of disk space, the rows one by one would be too.
        if (!refusedByServer(e) || e.diskFull()) {
            m_rows = -1;
            throw;
        }
        // An engine that undoes a refused statement (InnoDB) has written none
        // of the rows, one that does not (Aria) those before the refused row.
        // Counting tells which; the rest go one by one, up to the refused row.
        qint64 now = -1;
        try {
            now = rowCount();
        } catch (const DbFailure&) {
            m_rows = -1;
            throw e;
        }
        const qint64 written = now - m_rows;
        if (written < 0 || written >= rows.size()) {
            m_rows = -1;
            throw e;
        }
        m_rows = now;
        for (qsizetype i = written; i < rows.size(); ++i)
            insertOne(rows.at(i));
        // Every row went in on its own: the refusal did not last (a lock wait).
    }
}

} // namespace store
