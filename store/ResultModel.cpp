#include "store/ResultModel.h"

#include "store/Query.h"

namespace store
{

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultModel::setColumns(const QVector<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_allColumns = false;
    endResetModel();
}

void ResultModel::load(Query& query)
{
    beginResetModel();
    m_rows.clear();
    if (m_allColumns) {
        m_columns.clear();
        for (int i = 0; i < query.columnCount(); ++i)
            m_columns.append({i, query.fieldName(i)});
    }
    const int fields = query.columnCount();
    m_rows.reserve(query.recordCount());
    for (query.first(); !query.eof(); query.next()) {
        QStringList row;
        row.reserve(fields);
        for (int i = 0; i < fields; ++i)
            row.append(query.field(i));
        m_rows.append(row);
    }
    query.first();
    endResetModel();
}

void ResultModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QString ResultModel::text(int row, int position) const
{
    if (row < 0 || row >= m_rows.size() || position < 0 || position >= m_rows.at(row).size())
        return QString();
    return m_rows.at(row).at(position);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    return text(index.row(), m_columns.at(index.column()).position);
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns.at(section).title : QString();
    return QVariant();
}

} // namespace store
