#pragma once

#include "store/PagedResult.h"

#include <QStringList>
#include <vector>

namespace store
{

class Connection;

// The rows of the interaction table in the order of "select * from
// `vzaumod`", read a page at a time through its index (store/VzaumodIndex.h)
// while the index knows every row's position (State::pristine): a scan
// meets the rows in id order, and the index holds the id of every 200th
// one, so the rows from any position on are the next ones by id from there.
class IndexedRows : public PagedResult::Pages
{
public:
    // Reads the ids of the index's pages for a table of `rows` rows. Throws
    // DbFailure.
    static std::unique_ptr<IndexedRows> open(Connection& connection, qint64 rows);

    QStringList fieldNames() const { return m_fieldNames; }
    int rowCount() const override { return m_rows; }
    QVector<QString> read(int first, int count) override;

private:
    explicit IndexedRows(Connection& connection) : m_connection(connection) {}

    Connection& m_connection;
    QStringList m_fieldNames;
    int m_rows = 0;
    // The id of the first row of every page of the index.
    std::vector<qint64> m_pages;
};

} // namespace store
