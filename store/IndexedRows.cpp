/*
 * Serves the interaction table's rows to a PagedResult one page at a time. open() reads the field
 * names from an empty read and checks that the row count fits an int. It then collects the
 * starting id of each page from the index's page statement. read() starts a statement at the id of
 * the page that holds the first wanted row and skips forward to that row.
 */
#include "store/IndexedRows.h"

#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/VzaumodIndex.h"

#include <climits>

namespace store
{

namespace index = vzaumod::index;

std::unique_ptr<IndexedRows> IndexedRows::open(Connection& connection, qint64 rows)
{
    // Row counts are kept as int, so a larger table is refused before anything is read.
    if (rows > INT_MAX)
        throw DbFailure(QStringLiteral("The interaction table holds more rows than can be shown"));
    std::unique_ptr<IndexedRows> indexed(new IndexedRows(connection));
    Query q(connection);
    q.openSql({index::rowsFromStatement(0, 0)});
    for (int i = 0; i < q.columnCount(); ++i)
        indexed->m_fieldNames.append(q.fieldName(i));
    q.close();
    indexed->m_rows = int(rows);
    // This is a ceiling division: with pages of 200 rows, 401 rows need 3 pages.
    const qint64 pages = (rows + index::pageRows - 1) / index::pageRows;
    RowStream::read(connection, index::pagesStatement(), [&](const RowStream::Row& row) {
        // Ids beyond the pages needed are ignored; having too few of them fails below.
        if (qint64(indexed->m_pages.size()) < pages)
            indexed->m_pages.push_back(row.bytes(1).toByteArray().toLongLong());
    });
    if (qint64(indexed->m_pages.size()) < pages)
        throw DbFailure(QStringLiteral("The index of the interaction table lacks pages"));
    return indexed;
}

QVector<QString> IndexedRows::read(int first, int count)
{
    const int fields = int(m_fieldNames.size());
    QVector<QString> cells;
    cells.reserve(qsizetype(count) * fields);
    const int page = first / index::pageRows;
    // With pages of 200, first = 450 gives page 2 and skip 50: the read starts at row 400's id,
    // asks for 50 + count rows and drops the first 50.
    const int skip = first % index::pageRows;
    Query q(m_connection);
    q.openSql({index::rowsFromStatement(m_pages[size_t(page)], skip + count)});
    int row = 0;
    for (; !q.eof() && row < skip + count; q.next(), ++row) {
        if (row < skip)
            continue;
        for (int field = 0; field < fields; ++field)
            cells.append(q.field(field));
    }
    return cells;
}

} // namespace store
