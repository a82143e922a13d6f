#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

namespace store
{

// A result as grids, search boxes and record count fields see it: one model
// column per field of the result, titled by the field's name (a grid picks
// and titles the fields it shows), every field as text.
//
// A result is "open" once it was read until it is closed: a closed result has
// no rows and no fields (a record count field shows that it is not open).
class Result : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual bool isOpen() const = 0;
    // The number of rows of the whole result; 0 while not open.
    virtual int recordCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    // A field's text; empty outside the result.
    virtual QString text(int row, int position) const = 0;

    // Position of a field by name, without regard to letter case (as the
    // server compares column names); -1 when the result has no such field.
    int fieldPosition(const QString& name) const;
    // The same among the given field names.
    static int fieldPosition(const QStringList& names, const QString& name);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The result was opened or closed.
    void openChanged(bool open);
};

} // namespace store
