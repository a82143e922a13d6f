/*
 * Holds a query result in memory as text. load() copies the field names and every cell into one
 * flat vector, row by row, and close() empties it. Each runs inside a model reset so that attached
 * views refresh. text() and columnValues() read from that vector and return empty text for any
 * position out of range.
 */
#include "store/ResultModel.h"

#include "store/Query.h"

namespace store
{

ResultModel::ResultModel(QObject* parent) : Result(parent) {}

void ResultModel::load(Query& query)
{
    beginResetModel();
    m_fieldNames.clear();
    m_cells.clear();
    m_rowCount = 0;
    const int fields = query.columnCount();
    for (int i = 0; i < fields; ++i)
        m_fieldNames.append(query.fieldName(i));
    m_cells = query.readAll();
    // The row count is derived from the cell count: 3 fields and 12 cells give 4 rows, and no
    // fields give 0 rows instead of a division by zero.
    m_rowCount = fields > 0 ? int(m_cells.size() / fields) : 0;
    const bool wasOpen = m_open;
    m_open = true;
    endResetModel();
    // The signal fires only when the open state flips, so loading again into an open model emits
    // nothing.
    if (!wasOpen)
        emit openChanged(true);
}

void ResultModel::close()
{
    beginResetModel();
    m_fieldNames.clear();
    m_cells.clear();
    m_rowCount = 0;
    const bool wasOpen = m_open;
    m_open = false;
    endResetModel();
    if (wasOpen)
        emit openChanged(false);
}

QString ResultModel::text(int row, int position) const
{
    const int fields = m_fieldNames.size();
    if (row < 0 || row >= m_rowCount || position < 0 || position >= fields)
        return QString();
    return m_cells.at(qsizetype(row) * fields + position);
}

QStringList ResultModel::columnValues(int position) const
{
    QStringList out;
    if (position < 0 || position >= m_fieldNames.size())
        return out;
    out.reserve(m_rowCount);
    for (int row = 0; row < m_rowCount; ++row)
        out.append(text(row, position));
    return out;
}

} // namespace store
