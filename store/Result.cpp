/*
 * Maps a Result's rows, field names and texts onto a flat, read-only Qt table model, and finds
 * fields by name.
 */
#include "store/Result.h"

namespace store
{

int Result::fieldPosition(const QString& name) const
{
    return fieldPosition(fieldNames(), name);
}

int Result::fieldPosition(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i) {
        // The first field whose name matches without regard to case wins, so with fields named
        // Name and NAME, position 0 is returned.
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Result::rowCount(const QModelIndex& parent) const
{
    // A valid parent would be a cell, and a flat table has no rows below cells.
    return parent.isValid() ? 0 : recordCount();
}

int Result::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fieldNames().size());
}

QVariant Result::data(const QModelIndex& index, int role) const
{
    // Only the display role carries text; every other role gets an invalid QVariant.
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return text(index.row(), index.column());
}

QVariant Result::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    const QStringList names = fieldNames();
    return section >= 0 && section < names.size() ? names.at(section) : QVariant();
}

Qt::ItemFlags Result::flags(const QModelIndex& index) const
{
    // Results are read-only.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace store
