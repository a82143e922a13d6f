#pragma once

#include "store/Result.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace store
{

class Query;

// The rows of a result, read once into memory as text.
class ResultModel : public Result
{
    Q_OBJECT
public:
    explicit ResultModel(QObject* parent = nullptr);

    // Copies every row of the query's open result (the query's cursor ends on
    // its first row). The model is open afterwards, also on an empty result.
    void load(Query& query);
    // No result: no rows, no fields, not open.
    void close();
    bool isOpen() const override { return m_open; }

    int recordCount() const override { return m_rowCount; }
    QStringList fieldNames() const override { return m_fieldNames; }
    QString text(int row, int position) const override;
    // All values of one field, in row order.
    QStringList columnValues(int position) const;

private:
    QStringList m_fieldNames;
    // Row after row, field after field: m_cells[row * fields + position].
    QVector<QString> m_cells;
    int m_rowCount = 0;
    bool m_open = false;
};

} // namespace store
