/*
 * Builds page sources for a result. RowKeys::find checks that the key identifies rows and reads
 * the field names. It then streams every row once to note its integer key, the searched field's
 * distinct values and, when weighted, their weights. RowKeys::read later fetches one page by those
 * keys and places each returned cell by key and field name. WholeRows instead loads the whole
 * result into a ResultModel and copies pages out of it.
 */
#include "store/RowKeys.h"

#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/RowStream.h"

#include <QHash>
#include <QSet>
#include <utility>

namespace store
{

namespace
{

// An integer written as the server writes one: an optional minus sign and
// digits. Anything else (empty, NULL, blanks, a fraction) is none.
bool integerOf(QByteArrayView text, qint64& value)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (negative)
        i = 1;
    // At most 18 digits are accepted, so v * 10 + digit never overflows qint64. An empty text or a
    // lone "-" fails here.
    if (i >= text.size() || text.size() - i > 18)
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

} // namespace

RowKeys::RowKeys(Connection& connection, Definition definition)
    : m_connection(connection), m_definition(std::move(definition))
{
}

std::unique_ptr<RowKeys> RowKeys::find(Connection& connection, const Definition& definition)
{
    Query q(connection);
    q.openSql({definition.keyCheckStatement});
    // Only the exact text "1" sets either flag.
    const bool keyed = q.field(0) == QLatin1String("1");
    const bool weighted = q.field(1) == QLatin1String("1");
    q.openSql({definition.fieldsStatement});
    QStringList names;
    for (int i = 0; i < q.columnCount(); ++i)
        names.append(q.fieldName(i));
    q.close();
    if (!keyed || Result::fieldPosition(names, definition.keyField) < 0 ||
        Result::fieldPosition(names, definition.searchField) < 0)
        return nullptr;

    std::unique_ptr<RowKeys> keys(new RowKeys(connection, definition));
    keys->m_fieldNames = names;
    keys->m_weighted = weighted;
    bool integers = true;
    DistinctValues::Builder search;
    QSet<QByteArray> weights;
    RowStream::read(connection, weighted ? definition.weightedKeysStatement : definition.keysStatement,
                    [&](const RowStream::Row& row) {
                        qint64 key = 0;
                        // After the first key that is not an integer, later rows skip the parse,
                        // but the stream is still read to its end before the result is dropped.
                        if (integers && !integerOf(row.bytes(0), key))
                            integers = false;
                        keys->m_keys.push_back(key);
                        // add() reports whether the value is new, so each distinct value gives its
                        // weight once. A non-NULL empty text always adds its weight, because an
                        // earlier NULL, read as the same empty text, may already have made it not
                        // new.
                        const bool first = search.add(row.bytes(1));
                        if (!weighted)
                            return;
                        // NULL is the empty text to the search, a value of its own to the groups.
                        if (row.isNull(1))
                            keys->m_null = true;
                        else if (first || row.bytes(1).isEmpty())
                            weights.insert(row.bytes(2).toByteArray());
                    });
    if (!integers)
        return nullptr;
    keys->m_search = search.finish();
    // The set yields each weight once, in no set order.
    keys->m_weights.assign(weights.begin(), weights.end());
    return keys;
}

DistinctValues RowKeys::takeSearchValues()
{
    return std::exchange(m_search, DistinctValues());
}

QVector<QString> RowKeys::read(int first, int count)
{
    const int fields = int(m_fieldNames.size());
    // Cells start as empty text, so a key the page query does not return leaves its row blank.
    QVector<QString> cells(qsizetype(count) * fields);
    QStringList keys;
    QHash<qint64, int> rowOf;
    for (int row = first; row < first + count; ++row) {
        // The keys become the statement's text, and rowOf maps each key to its row within the
        // page: with first = 100, the key of row 102 maps to 2.
        keys.append(QString::number(m_keys[size_t(row)]));
        rowOf.insert(m_keys[size_t(row)], row - first);
    }
    Query q(m_connection);
    q.openSql({m_definition.rowsStatement(keys)});
    // The page's fields in the positions of the result's.
    QVector<int> position;
    // A page field missing from the result gets -1 and is skipped when cells are filled.
    for (int i = 0; i < q.columnCount(); ++i)
        position.append(Result::fieldPosition(m_fieldNames, q.fieldName(i)));
    const int keyAt = Result::fieldPosition(m_fieldNames, m_definition.keyField);
    int keyField = -1;
    for (int i = 0; i < position.size(); ++i) {
        if (position.at(i) == keyAt)
            keyField = i;
    }
    for (; !q.eof(); q.next()) {
        qint64 key = 0;
        // Rows whose key does not parse, or whose key is not on this page, are ignored.
        if (!integerOf(q.field(keyField).toUtf8(), key))
            continue;
        const int at = rowOf.value(key, -1);
        if (at < 0)
            continue;
        for (int i = 0; i < position.size(); ++i) {
            if (position.at(i) >= 0)
                cells[qsizetype(at) * fields + position.at(i)] = q.field(i);
        }
    }
    return cells;
}

std::unique_ptr<WholeRows> WholeRows::read(Connection& connection, const QString& statement)
{
    auto whole = std::make_unique<WholeRows>();
    Query q(connection);
    q.openSql({statement});
    whole->m_rows.load(q);
    return whole;
}

QVector<QString> WholeRows::read(int first, int count)
{
    const int fields = int(m_rows.fieldNames().size());
    QVector<QString> cells;
    cells.reserve(qsizetype(count) * fields);
    // Cells are laid out row by row, and rows past the end read as empty text through text().
    for (int row = first; row < first + count; ++row) {
        for (int field = 0; field < fields; ++field)
            cells.append(m_rows.text(row, field));
    }
    return cells;
}

} // namespace store
