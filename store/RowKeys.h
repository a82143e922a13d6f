#pragma once

#include "store/DistinctValues.h"
#include "store/PagedResult.h"
#include "store/ResultModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace store
{

class Connection;

// The keys of a result's rows in the result's order, found in one pass over
// the result, for a result too large to hold: its rows are then read by
// their keys, a page at a time (PagedResult). The same pass gathers the
// values of one field for a search box (each distinct value once, in the
// order of its first row) and, where the field's collation has one weight
// per character and compares as if the shorter text were padded with blanks
// (a PAD SPACE collation such as cp1251_general_ci), the weight of each
// distinct value as the server gives it (WEIGHT_STRING): what the groups of
// "group by" that field can be counted from (views::medicineCount).
//
// The key must identify the rows: when the table's primary key is not that
// one field, a key is no integer, or the result lacks the key or the searched
// field, there are no keys (WholeRows is the way out).
class RowKeys : public PagedResult::Pages
{
public:
    struct Definition {
        // One row: "1" in the first field when the table's primary key is the
        // key field alone, so that a key identifies one row; "1" in the
        // second when the searched field's collation is one whose weights
        // count its groups (see above).
        QString keyCheckStatement;
        // The result's fields, no rows.
        QString fieldsStatement;
        // One row per row of the result, in the result's order: the key,
        // then the searched field.
        QString keysStatement;
        // The same with the searched field's weight as a third field.
        QString weightedKeysStatement;
        // The weight of a blank under the searched field's collation.
        char blankWeight = ' ';
        // The rows of the given keys (integers as text), every field of the
        // result, in any order.
        QString (*rowsStatement)(const QStringList& keys) = nullptr;
        // The field that holds the key.
        QString keyField;
        // The whole result, read at once when the key does not identify the rows.
        QString wholeStatement;
        // The field whose values are gathered for a search box.
        QString searchField;
    };

    // Reads the keys; none (null) when they cannot identify the rows. Throws
    // DbFailure when a statement fails.
    static std::unique_ptr<RowKeys> find(Connection& connection, const Definition& definition);

    QStringList fieldNames() const { return m_fieldNames; }
    int rowCount() const override { return int(m_keys.size()); }
    QVector<QString> read(int first, int count) override;

    // The searched field's values, handed over once.
    DistinctValues takeSearchValues();
    // Whether the weights were read; the weights of the distinct values of
    // the searched field (NULL aside), and whether some row held NULL.
    bool weighted() const { return m_weighted; }
    const std::vector<QByteArray>& weights() const { return m_weights; }
    bool hasNull() const { return m_null; }
    char blankWeight() const { return m_definition.blankWeight; }

private:
    RowKeys(Connection& connection, Definition definition);

    Connection& m_connection;
    Definition m_definition;
    QStringList m_fieldNames;
    std::vector<qint64> m_keys;
    DistinctValues m_search;
    bool m_weighted = false;
    std::vector<QByteArray> m_weights;
    bool m_null = false;
};

// The whole result held in memory, shown a page at a time like the others.
class WholeRows : public PagedResult::Pages
{
public:
    // Reads every row of the statement. Throws DbFailure.
    static std::unique_ptr<WholeRows> read(Connection& connection, const QString& statement);

    QStringList fieldNames() const { return m_rows.fieldNames(); }
    int rowCount() const override { return m_rows.recordCount(); }
    QVector<QString> read(int first, int count) override;
    // One field's values, in row order.
    QStringList columnValues(int position) const { return m_rows.columnValues(position); }

private:
    ResultModel m_rows;
};

} // namespace store
