/*
 * Shows a large result either page by page or held whole. open() runs the key check, reads the
 * field names and then streams the keys, searched values and, when allowed, weights in one pass. A
 * key that is not an integer, or a failed check, makes it load the whole result into m_whole
 * instead. text() serves paged rows through page(), a cache of pages that drops the one used
 * longest ago. readPage() fetches one page by its keys. close() resets all of this state.
 */
#include "store/KeyedResult.h"

#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/RowStream.h"
#include "store/StoreLog.h"

#include <algorithm>
#include <limits>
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
    // At most 18 digits follow the sign, so v * 10 cannot overflow qint64. An empty text or a lone
    // "-" fails because i is already at the end.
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

KeyedResult::KeyedResult(Connection& connection, Definition definition, QObject* parent)
    : Result(parent), m_connection(connection), m_definition(std::move(definition)), m_query(connection)
{
}

void KeyedResult::open()
{
    close();
    Query& q = m_query;
    q.openSql({m_definition.keyCheckStatement});
    const bool keyed = q.field(0) == QLatin1String("1");
    const bool weighted = q.field(1) == QLatin1String("1");
    q.openSql({m_definition.fieldsStatement});
    QStringList names;
    for (int i = 0; i < q.columnCount(); ++i)
        names.append(q.fieldName(i));
    q.close();

    // Paging needs the key check to pass and both the key field and the searched field to be among
    // the result's names.
    bool paged = keyed && fieldPosition(names, m_definition.keyField) >= 0 &&
                 fieldPosition(names, m_definition.searchField) >= 0;
    std::vector<qint64> keys;
    DistinctValues::Builder search;
    // The weights of the distinct values, trailing blanks' weights dropped.
    DistinctValues::Builder weights;
    bool nullGroup = false;
    if (paged) {
        const char blank = m_definition.blankWeight;
        RowStream::read(m_connection,
                        weighted ? m_definition.weightedKeysStatement : m_definition.keysStatement,
                        [&](const RowStream::Row& row) {
                            qint64 key = 0;
                            // After the first key that is not an integer, paging is off and later
                            // keys are not parsed. The pass still runs to the end, and its keys
                            // are thrown away below.
                            if (paged && !integerOf(row.bytes(0), key))
                                paged = false;
                            keys.push_back(key);
                            // Every row is added so the builder counts rows; add returns true only
                            // for a value's first occurrence.
                            const bool first = search.add(row.bytes(1));
                            if (!weighted)
                                return;
                            // NULL is the empty text to the search, a group of its own to the count.
                            if (row.isNull(1)) {
                                nullGroup = true;
                            } else if (first || row.bytes(1).isEmpty()) {
                                // A value seen before has its weight counted already.
                                QByteArrayView weight = row.bytes(2);
                                // Dropping trailing blank weights makes "ab" and "ab " give the
                                // same weight, so the weights builder holds one entry for both and
                                // they count as one group.
                                while (!weight.isEmpty() && weight.back() == blank)
                                    weight.chop(1);
                                weights.add(weight);
                            }
                        });
    }
    int rows = int(keys.size());
    int groups = -1;
    DistinctValues values;
    if (paged) {
        values = search.finish();
        if (weighted)
            groups = weights.size() + (nullGroup ? 1 : 0);
    } else {
        // Swapping with an empty vector releases the keys' memory, which clear() would keep
        // allocated.
        std::vector<qint64>().swap(keys);
        // Closed above: nothing shows the held result while it is replaced.
        q.openSql({m_definition.wholeStatement});
        m_whole.load(q);
        q.close();
        names = m_whole.fieldNames();
        rows = m_whole.recordCount();
        const int searched = fieldPosition(names, m_definition.searchField);
        // When the searched field is absent, every row has the empty text, so the search holds
        // that one value with its first row.
        values =
            DistinctValues::of(searched >= 0 ? m_whole.columnValues(searched) : QStringList(rows, QString()));
    }

    // The new state is set between beginResetModel and endResetModel, so views see only the old
    // state or the complete new one.
    beginResetModel();
    m_paged = paged;
    m_fieldNames = names;
    m_rowCount = rows;
    m_groups = groups;
    m_keys = std::move(keys);
    m_search = std::move(values);
    m_open = true;
    endResetModel();
    emit openChanged(true);
}

void KeyedResult::close()
{
    beginResetModel();
    // The model is reset even when nothing was open, but openChanged is sent only on a real
    // change.
    const bool wasOpen = m_open;
    m_open = false;
    m_paged = false;
    m_rowCount = 0;
    m_groups = -1;
    m_fieldNames.clear();
    std::vector<qint64>().swap(m_keys);
    m_whole.close();
    m_pages.clear();
    m_pagesRead = 0;
    m_search = DistinctValues();
    endResetModel();
    if (wasOpen)
        emit openChanged(false);
}

DistinctValues KeyedResult::takeSearchValues()
{
    // The values are handed over and an empty DistinctValues is left behind, so a second call gets
    // nothing.
    return std::exchange(m_search, DistinctValues());
}

QString KeyedResult::text(int row, int position) const
{
    const int fields = int(m_fieldNames.size());
    // A closed result, or a row or position out of range, gives the empty text rather than
    // failing.
    if (!m_open || row < 0 || row >= m_rowCount || position < 0 || position >= fields)
        return QString();
    if (!m_paged)
        return m_whole.text(row, position);
    // qMax(1, …) keeps a pageRows of zero from dividing by zero. With 200-row pages, row 450 is
    // row 50 of page 2.
    const int size = qMax(1, m_definition.pageRows);
    const Page& held = page(row / size);
    return held.cells.value(qsizetype(row % size) * fields + position);
}

const KeyedResult::Page& KeyedResult::page(int index) const
{
    auto found = m_pages.find(index);
    if (found == m_pages.end()) {
        // The page used longest ago makes room.
        if (m_pages.size() >= qMax(1, m_definition.pagesKept)) {
            // Each access stamps used with an increasing counter, so the smallest stamp marks the
            // page untouched for longest.
            auto oldest = std::min_element(m_pages.begin(), m_pages.end(),
                                           [](const Page& a, const Page& b) { return a.used < b.used; });
            m_pages.erase(oldest);
        }
        found = m_pages.insert(index, readPage(index));
    }
    found->used = ++m_uses;
    return *found;
}

KeyedResult::Page KeyedResult::readPage(int index) const
{
    const int size = qMax(1, m_definition.pageRows);
    const int first = index * size;
    // The last page can be short: for 450 rows, page 2 covers rows 400 to 449. Its cells start
    // empty, so rows the statement does not return stay empty.
    const int last = qMin(first + size, m_rowCount);
    const int fields = int(m_fieldNames.size());
    Page page;
    page.cells.resize(qsizetype(last - first) * fields);
    QStringList keys;
    QHash<qint64, int> rowOf;
    for (int row = first; row < last; ++row) {
        keys.append(QString::number(m_keys[size_t(row)]));
        // Rows may come back in any order, so each key is mapped to its offset within the page.
        rowOf.insert(m_keys[size_t(row)], row - first);
    }
    try {
        ++m_pagesRead;
        m_query.openSql({m_definition.rowsStatement(keys)});
        // The page's fields in the positions of the result's.
        QVector<int> position;
        for (int i = 0; i < m_query.columnCount(); ++i)
            position.append(fieldPosition(m_fieldNames, m_query.fieldName(i)));
        const int keyAt = fieldPosition(m_fieldNames, m_definition.keyField);
        int keyField = -1;
        for (int i = 0; i < position.size(); ++i) {
            if (position.at(i) == keyAt)
                keyField = i;
        }
        for (; !m_query.eof(); m_query.next()) {
            qint64 key = 0;
            const QByteArray text = m_query.field(keyField).toUtf8();
            // Rows whose key is not an integer, or is not one of this page's keys, are skipped.
            if (!integerOf(text, key))
                continue;
            const int at = rowOf.value(key, -1);
            if (at < 0)
                continue;
            for (int i = 0; i < position.size(); ++i) {
                if (position.at(i) >= 0)
                    page.cells[qsizetype(at) * fields + position.at(i)] = m_query.field(i);
            }
        }
        m_query.close();
    } catch (const DbFailure& e) {
        // Row numbers in the log are 1-based. Whatever was filled before the failure is still
        // returned, and it is cached like any other page.
        qCWarning(lcStore).noquote() << "rows" << first + 1 << "to" << last
                                     << "of the result could not be read:" << e.message();
        m_query.close();
    }
    return page;
}

} // namespace store
