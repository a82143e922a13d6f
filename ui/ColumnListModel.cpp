/*
 * Shows a chosen list of a source model's fields, matched by header name, as a flat read-only
 * table. remap fills m_positions, one source column per listed column, and data reads through it.
 * connectSource passes row inserts, removals and value changes straight on and turns every other
 * reshaping of the source into a reset. Every remap runs between beginResetModel and
 * endResetModel, so views never see columns mapped to stale positions.
 */
#include "ui/ColumnListModel.h"

namespace ui
{

ColumnListModel::ColumnListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ColumnListModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    remap();
    endResetModel();
}

const QVector<GridColumn>& ColumnListModel::columns() const
{
    return m_columns;
}

void ColumnListModel::setSource(QAbstractItemModel* source)
{
    beginResetModel();
    // Every connection from the old source to this model goes, so a replaced source can no longer
    // reset or change this one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connectSource();
    remap();
    endResetModel();
}

QAbstractItemModel* ColumnListModel::source() const
{
    return m_source;
}

int ColumnListModel::rowCount(const QModelIndex& parent) const
{
    // Rows are the source's top-level rows one for one; children of source rows are never shown.
    return parent.isValid() || !m_source ? 0 : m_source->rowCount();
}

int ColumnListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant ColumnListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || !m_source)
        return QVariant();
    // value with a default of -1 also covers a column past the end of m_positions.
    const int position = m_positions.value(index.column(), -1);
    if (position < 0)
        return QString();
    // The source's display text, passed through the column's display function when one is set.
    const QString text = m_source->data(m_source->index(index.row(), position)).toString();
    const GridColumn& column = m_columns.at(index.column());
    return column.display ? column.display(text) : text;
}

QVariant ColumnListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal titles exist; vertical header queries get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags ColumnListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ColumnListModel::remap()
{
    m_positions.clear();
    // The first source column whose title matches without regard to case wins: with "Name" then
    // "NAME" in the source, field "name" maps to the earlier one. Two listed columns may map to
    // the same source column.
    for (const GridColumn& column : m_columns) {
        int position = -1;
        if (m_source) {
            for (int i = 0; i < m_source->columnCount(); ++i) {
                const QString name = m_source->headerData(i, Qt::Horizontal).toString();
                if (name.compare(column.field, Qt::CaseInsensitive) == 0) {
                    position = i;
                    break;
                }
            }
        }
        m_positions.append(position);
    }
}

void ColumnListModel::connectSource()
{
    // Each before-signal opens a reset and the matching after-signal remaps and closes it, since
    // the source's new titles can be read only after the change.
    connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
        remap();
        endResetModel();
    });
    connect(m_source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] {
        remap();
        endResetModel();
    });
    connect(m_source, &QAbstractItemModel::columnsAboutToBeInserted, this, [this] { beginResetModel(); });
    connect(m_source, &QAbstractItemModel::columnsInserted, this, [this] {
        remap();
        endResetModel();
    });
    connect(m_source, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { beginResetModel(); });
    connect(m_source, &QAbstractItemModel::columnsRemoved, this, [this] {
        remap();
        endResetModel();
    });
    // Moved rows keep the source's columns, so this reset closes without a remap.
    connect(m_source, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { beginResetModel(); });
    connect(m_source, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });
    connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only top-level rows are forwarded, matching rowCount; row numbers pass unchanged
                // because rows map one to one.
                if (!parent.isValid())
                    beginInsertRows(QModelIndex(), first, last);
            });
    connect(m_source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (!parent.isValid())
            endInsertRows();
    });
    connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    beginRemoveRows(QModelIndex(), first, last);
            });
    connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
        if (!parent.isValid())
            endRemoveRows();
    });
    connect(m_source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // One source column may feed any number of listed columns, so the whole span of
                // rows is reported across every listed column. With no columns, index(row, -1)
                // would be invalid, so nothing is sent.
                if (!m_columns.isEmpty() && topLeft.isValid() && bottomRight.isValid())
                    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), m_columns.size() - 1));
            });
    // New horizontal titles can move fields, so the mapping is rebuilt inside a reset; vertical
    // header changes are ignored.
    connect(m_source, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        if (orientation != Qt::Horizontal)
            return;
        beginResetModel();
        remap();
        endResetModel();
    });
    connect(m_source, &QObject::destroyed, this, [this] {
        beginResetModel();
        // Clearing the pointer inside the reset makes rowCount return 0 when views reload.
        m_source = nullptr;
        remap();
        endResetModel();
    });
}

} // namespace ui
