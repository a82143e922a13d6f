#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <functional>

namespace ui
{

// One column of a data grid: the result's field it shows, its width in
// characters and its title. The optional display function turns the field's
// text into what the cell shows (a date in the short date form, say).
struct GridColumn {
    QString field;
    int width = 10;
    QString title;
    std::function<QString(const QString&)> display = {};
};

// The listed fields of a result, in the listed order, under the listed
// titles: what a data grid shows of a result. The result is any table model
// whose horizontal header names its fields (store::ResultModel); field names
// are matched without regard to case, and a listed field the result lacks
// shows empty cells. Cells are read-only text.
//
// Row inserts and removals and changed values of the result pass through as
// such; anything else that reshapes the result (a reset, a layout or column
// change, new field names, the result going away) resets this model.
class ColumnListModel : public QAbstractTableModel
{
public:
    explicit ColumnListModel(QObject* parent = nullptr);

    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const;
    // The result shown; the caller keeps ownership. nullptr: no rows.
    void setSource(QAbstractItemModel* source);
    QAbstractItemModel* source() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void remap();
    void connectSource();

    QAbstractItemModel* m_source = nullptr;
    QVector<GridColumn> m_columns;
    // Position in the result of each listed field; -1 when the result lacks it.
    QVector<int> m_positions;
};

} // namespace ui
