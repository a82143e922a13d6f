#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVector>

namespace store
{

class Query;

// The rows of a result, read once into memory as text, for grids and search
// boxes to show. One model column per field of the result, titled by the
// field's name; a grid picks and titles the fields it shows.
//
// The model is "open" from load() until close(): a closed model has no rows
// and no fields (a record count field shows that it is not open).
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultModel(QObject* parent = nullptr);

    // Copies every row of the query's open result (the query's cursor ends on
    // its first row). The model is open afterwards, also on an empty result.
    void load(Query& query);
    // No result: no rows, no fields, not open.
    void close();
    bool isOpen() const { return m_open; }

    // The number of rows of the whole result; 0 while not open.
    int recordCount() const { return m_rowCount; }
    QStringList fieldNames() const { return m_fieldNames; }
    // Position of a field by name, without regard to letter case (as the
    // server compares column names); -1 when the result has no such field.
    int fieldPosition(const QString& name) const;
    // A field's text; empty outside the result.
    QString text(int row, int position) const;
    // All values of one field, in row order.
    QStringList columnValues(int position) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The model was opened (load) or closed.
    void openChanged(bool open);

private:
    QStringList m_fieldNames;
    // Row after row, field after field: m_cells[row * fields + position].
    QVector<QString> m_cells;
    int m_rowCount = 0;
    bool m_open = false;
};

} // namespace store
