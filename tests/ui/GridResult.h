#pragma once

// A result as a data grid gets it from a query, for the grid's tests.
#include <QList>
#include <QStandardItemModel>
#include <QStringList>
#include <memory>

// A result that can be read again, as a reopened query is.
class GridResult : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
};

// A result with the fields id, mnn1, mnn2, effect, Поле4 (as the server names them).
inline std::unique_ptr<GridResult> gridResult(const QList<QStringList>& rows)
{
    auto model = std::make_unique<GridResult>(0, 5);
    model->setHorizontalHeaderLabels({"id", "mnn1", "mnn2", "effect", "Поле4"});
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& text : row)
            items.append(new QStandardItem(text));
        model->appendRow(items);
    }
    return model;
}
