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
//
// While the table gathers rows (setGathering()), posted rows wait and are
// written together, many in one insert: a statement costs the server far
// more than a row in it. Every insert is committed on its own, so whatever
// ends the program leaves the rows posted so far written up to some row, in
// the order they were posted, and none after it.
//
// On the program's own server no insert is begun without room for it on the
// disk (Connection::ensureRoom()): the failure of a full disk is thrown
// instead, before anything of the rows is written.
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
        // The insert of several rows in one statement, each as above, in order.
        QString (*insertRowsStatement)(const QVector<QStringList>& rows) = nullptr;
        // The most rows, and characters of values, that one such insert holds.
        int groupRows = 1;
        int groupCharacters = 0;
        // The number of rows the table holds (one row, one field).
        QString countStatement;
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
    // Writes the new row. Throws DbFailure with the server's message when it
    // is refused; the row is then dropped. While gathering, the row waits
    // instead, and the rows waiting are written once a group is full.
    void post();

    // Gathering rows (off at first). Turning it off writes the rows waiting.
    void setGathering(bool on);
    // Writes the rows waiting. A group the server refuses leaves written the
    // rows before the refused one, just as posting them one by one would
    // have; the refused row and those after it are dropped, and DbFailure is
    // thrown with the server's message about the refused row. When the
    // connection broke while a group was written, or the disk is full, the
    // group is not sent again: the failure is thrown and the rows are
    // dropped (some of them, the first ones, may have been written).
    void flush();

private:
    int indexOf(const QString& field) const;
    void insertOne(const QStringList& values);
    void writeGroup(const QVector<QStringList>& rows);
    qint64 rowCount();

    Connection& m_connection;
    Definition m_definition;
    QStringList m_values;
    bool m_appending = false;
    bool m_open = false;
    bool m_gathering = false;
    QVector<QStringList> m_waiting;
    qint64 m_waitingCharacters = 0;
    // The table's row count before the rows waiting, -1 when it is not known.
    qint64 m_rows = -1;
};

} // namespace store
