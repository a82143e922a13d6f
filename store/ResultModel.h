#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

namespace store
{

class Query;

// The rows of an open result, copied as text, for a grid to show. Columns
// can be picked and titled; by default every field is shown under its name.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column {
        int position; // field position in the result
        QString title;
    };

    explicit ResultModel(QObject* parent = nullptr);

    void setColumns(const QVector<Column>& columns);
    // Copies every row of the query's result (the cursor ends on the first row).
    void load(Query& query);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString text(int row, int position) const;

private:
    QVector<Column> m_columns;
    bool m_allColumns = true;
    QVector<QStringList> m_rows;
};

} // namespace store
