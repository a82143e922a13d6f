/*
 * Helpers the exchange tests share for reading and filling tables over a store::Connection. rowsOf
 * reads a statement's whole result as text, and countOf counts a table's rows through it. longRows
 * and idRange build large INSERTs into vzaumod that come out the same for the same seed.
 */
#pragma once

#include "store/Connection.h"
#include "store/Query.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

// Every row of a statement's result, each field as text.
inline QList<QStringList> rowsOf(store::Connection& connection, const QString& sql)
{
    store::Query q(connection);
    q.addLine(sql);
    // The query is opened before walking it, and the loop then goes from first until eof.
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
    // If no row comes back, value(0) twice gives an empty string, and toInt turns that into 0.
    return rowsOf(connection, QStringLiteral("select count(*) from `%1`").arg(table))
        .value(0)
        .value(0)
        .toInt();
}

// INSERTs of the given interaction ids (as root), in that order, with texts
// of 60 to 255 characters drawn from the seed: a few hundred rows a statement.
inline QString longRows(const QList<int>& idList, quint32 seed)
{
    QRandomGenerator rng(seed);
    const auto text = [&rng](int shortest) {
        QString t;
        // The length lies between shortest and 255: for shortest 20, bounded(236) gives 0 to 235,
        // so 20 to 255.
        const int length = shortest + int(rng.bounded(256 - shortest));
        while (t.size() < length)
            t += QStringLiteral("слово%1 «взаимодействие» \"доза\" ").arg(rng.bounded(1000));
        // The repeated phrase is cut to the exact length. It holds no apostrophe, so it sits
        // inside the single quotes as it is.
        return t.left(length);
    };
    QString sql;
    // Each INSERT takes at most 300 rows: 700 ids give statements of 300, 300 and 100.
    for (qsizetype first = 0; first < idList.size(); first += 300) {
        QStringList values;
        for (qsizetype i = first; i < std::min(idList.size(), first + 300); ++i)
            values << QStringLiteral("(%1, '%2', '%3', '%4', '%5')")
                          .arg(idList.at(i))
                          .arg(text(20), text(20), text(60), i % 50 == 0 ? QStringLiteral("*") : QString());
        sql +=
            QStringLiteral("INSERT INTO vzaumod VALUES ") + values.join(QLatin1Char(',')) + QLatin1Char(';');
    }
    return sql;
}

inline QList<int> idRange(int first, int last)
{
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}
