#pragma once

#include "store/Connection.h"
#include "store/Table.h"
#include "store/Vzaumod.h"

#include <QList>
#include <QStringList>

// Appends rows to vzaumod as the synchronisation does: through the table
// object of the pulled rows (store::vzaumod::appendTable()), gathered into
// groups. Each row holds id, mnn1, mnn2, effect and Поле4, in that order.
inline void appendAsPulled(store::Connection& connection, const QList<QStringList>& rows)
{
    static const QStringList fields{QStringLiteral("id"), QStringLiteral("mnn1"), QStringLiteral("mnn2"),
                                    QStringLiteral("effect"), QStringLiteral("Поле4")};
    store::Table table(connection, store::vzaumod::appendTable());
    table.open();
    table.setGathering(true);
    for (const QStringList& row : rows) {
        table.append();
        for (int i = 0; i < fields.size() && i < row.size(); ++i)
            table.setAsString(fields.at(i), row.at(i));
        table.post();
    }
    table.setGathering(false);
}
