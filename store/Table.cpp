#include "store/Table.h"

#include "store/DbFailure.h"
#include "store/Query.h"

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
    Query insert(m_connection);
    insert.execSql({m_definition.insertStatement(m_values)});
}

} // namespace store
