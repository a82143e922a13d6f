#pragma once

#include "store/Connection.h"
#include "store/Query.h"

#include <QList>
#include <QStringList>

// Every row of a statement's result, each field as text.
inline QList<QStringList> rowsOf(store::Connection& connection, const QString& sql)
{
    store::Query q(connection);
    q.addLine(sql);
    q.open();
    QList<QStringList> out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList row;
        for (int i = 0; i < q.columnCount(); ++i)
            row << q.field(i);
        out << row;
    }
    return out;
}

inline int countOf(store::Connection& connection, const QString& table)
{
    return rowsOf(connection, QStringLiteral("select count(*) from `%1`").arg(table))
        .value(0)
        .value(0)
        .toInt();
}
