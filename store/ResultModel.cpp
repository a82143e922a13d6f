#include "store/ResultModel.h"

#include "store/Query.h"

namespace store
{

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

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
    m_rowCount = fields > 0 ? int(m_cells.size() / fields) : 0;
    const bool wasOpen = m_open;
    m_open = true;
    endResetModel();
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

int ResultModel::fieldPosition(const QString& name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (m_fieldNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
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

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fieldNames.size();
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return text(index.row(), index.column());
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    return section >= 0 && section < m_fieldNames.size() ? m_fieldNames.at(section) : QVariant();
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    // Results are read-only.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace store
