#pragma once

#include "store/Connection.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace store
{

// A table object with persistent fields, through which rows are appended:
// append(), set each field from text, post(). Posting writes the row at once
// (auto-commit). A string field keeps at most its size in characters, a
// longer text is cut; an integer field refuses a text that is no integer.
class Table
{
public:
    struct Field {
        QString name;
        bool integer = false;
        int size = 0; // characters, for a string field
    };
    struct Definition {
        QVector<Field> fields;
        // Run by open(): reads no rows, fails when the table is not there.
        QString readyStatement;
        // The insert of one row: the values in field order, already converted.
        QString (*insertStatement)(const QStringList& values) = nullptr;
    };

    Table(Connection& connection, Definition definition);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Makes the table ready to receive rows; opens the connection when it is closed.
    void open();
    bool isOpen() const { return m_open; }
    void close() { m_open = false; }

    // Starts a new row with every field empty (an integer field 0).
    void append();
    // Sets a field of the new row by name. Throws DbFailure for an unknown
    // field, for no row being appended, or for an integer field given text
    // that is no integer.
    void setAsString(const QString& field, const QString& text);
    // Writes the new row. Throws DbFailure with the server's message when it is
    // refused; the row is then dropped.
    void post();

private:
    int indexOf(const QString& field) const;

    Connection& m_connection;
    Definition m_definition;
    QStringList m_values;
    bool m_appending = false;
    bool m_open = false;
};

} // namespace store
