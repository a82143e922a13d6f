#pragma once

#include "store/DistinctValues.h"
#include "store/Query.h"
#include "store/Result.h"
#include "store/ResultModel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

namespace store
{

class Connection;

// A result a grid shows a page at a time, for a result too large to hold:
// opening reads, in one pass over the result, the key of every row in the
// result's order and the values of one field for a search box
// (searchValues()); the rows themselves are read by their keys, a page of
// rows when a view first asks for one of them, and a few pages are kept.
// The record count is the number of keys read.
//
// The key must identify the rows: when the table's primary key is not that
// one field, a key is no integer, or the result lacks the key or the searched
// field, the whole result is read into memory at once instead (a
// store::ResultModel held inside) and shown the same way.
//
// The groups that "group by" the searched field forms can be counted in the
// same pass (groupCount()): from the weight of each value under the field's
// collation as the server gives it (WEIGHT_STRING), for a collation with one
// weight per character that compares as if the shorter text were padded with
// blanks (a PAD SPACE collation such as cp1251_general_ci): two values fall
// into one group exactly when their weights are equal once the weights of
// trailing blanks are dropped; NULLs make a group of their own.
//
// A page that cannot be read (the server is gone and does not come back)
// shows empty cells; the failure goes to the log (category selvarin.store)
// and the page is not asked for again until the result is opened anew.
class KeyedResult : public Result
{
    Q_OBJECT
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
        // The field whose values searchValues() holds.
        QString searchField;
        // Rows read by one statement, and pages kept.
        int pageRows = 200;
        int pagesKept = 64;
    };

    KeyedResult(Connection& connection, Definition definition, QObject* parent = nullptr);

    // Reads the result anew (keys and searched values, or the whole result).
    // Throws DbFailure when a statement fails: the result is closed then.
    void open();
    // No result: no rows, no fields, not open.
    void close();

    bool isOpen() const override { return m_open; }
    int recordCount() const override { return m_rowCount; }
    QStringList fieldNames() const override { return m_fieldNames; }
    // Reads the row's page when it is not held.
    QString text(int row, int position) const override;

    // The searched field's values as read by open(), handed over once.
    DistinctValues takeSearchValues();
    // The number of groups "group by" the searched field forms over the
    // result, counted by open(); -1 when it was not counted.
    int groupCount() const { return m_groups; }

    // For tests only: the program does not use what follows.
    // Whether the rows are read a page at a time (false: held whole).
    bool paged() const { return m_paged; }
    // Statements that read pages since the result was opened.
    int pagesRead() const { return m_pagesRead; }

private:
    struct Page {
        QVector<QString> cells;
        quint64 used = 0;
    };
    const Page& page(int index) const;
    Page readPage(int index) const;

    Connection& m_connection;
    Definition m_definition;
    mutable Query m_query;

    bool m_open = false;
    bool m_paged = false;
    int m_rowCount = 0;
    int m_groups = -1;
    QStringList m_fieldNames;
    DistinctValues m_search;
    // Paged: the key of every row, in the result's order.
    std::vector<qint64> m_keys;
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_uses = 0;
    mutable int m_pagesRead = 0;
    // Whole: every field of every row.
    ResultModel m_whole;
};

} // namespace store
