#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

class QSqlQuery;

namespace store
{

class Connection;

// A statement object bound to one connection. Every statement is run the same
// way: close(), clearSql(), addLine() once or more, then open() for a
// statement that returns rows or execSql() for one that does not. openSql()
// and execSql(lines) do all of it in one call.
//
// A result is read through a current-row cursor. Fields are read by position
// as text; a field of an empty result, a position past the last column and a
// NULL all read as the empty text. The record count is the number of rows of
// the whole result. Opening or executing on a closed connection opens the
// connection first, and one the server has dropped is opened anew
// (Connection::prepare()). Failures throw DbFailure with the database layer's
// message.
class Query
{
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection& connection() const { return m_connection; }

    void close();
    void clearSql();
    void addLine(const QString& line);

    void open();
    void execSql();
    // The whole procedure: close, clear, add the statement's lines, then open
    // (a statement that returns rows) or execute (one that does not).
    void openSql(const QStringList& lines);
    void execSql(const QStringList& lines);
    bool isOpen() const { return m_open; }

    int recordCount() const;
    bool eof() const;
    void first();
    void next();
    int columnCount() const;
    QString field(int position) const;
    QString fieldName(int position) const;
    // Every field of every row of the result as text, row after row (the
    // cursor ends on the first row). Empty when nothing is open.
    QVector<QString> readAll();

    // How many statements without rows (every write among them) this process
    // has started so far through any Query, failed ones included. What was
    // read before may be kept as long as this number stays the same.
    static quint64 writeCount();

    // For tests only: the program does not use what follows.
    // The statement: its lines joined by line breaks.
    QString sql() const;
    QString fieldByName(const QString& name) const;

private:
    void run(bool expectRows);
    void setLines(const QStringList& lines);

    Connection& m_connection;
    QStringList m_lines;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_open = false;
    int m_count = 0;
    int m_columns = 0;
};

} // namespace store
