#pragma once

#include "store/DistinctValues.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace store
{

class Connection;

// The rows of a statement read one at a time as the server sends them,
// through the client library under the connection, without keeping the
// result: for a statement over the whole table whose rows are each looked at
// once (a column gathered, keys noted) and then dropped. A Query would hold
// the whole result in memory before its first row could be read.
//
// The connection is made ready first, as for every statement
// (Connection::prepare()), and runs nothing else until the last row has been
// read. Failures throw DbFailure with the message a Query gives for the same
// failure.
class RowStream
{
public:
    // One row: its fields as the server sent them (UTF-8), by position. A
    // NULL reads as the empty text; isNull() tells it apart.
    class Row
    {
    public:
        Row(char** fields, const unsigned long* lengths, unsigned int count)
            : m_fields(fields), m_lengths(lengths), m_count(count)
        {
        }
        unsigned int size() const { return m_count; }
        QByteArrayView bytes(unsigned int position) const
        {
            return position < m_count && m_fields[position]
                       ? QByteArrayView(m_fields[position], qsizetype(m_lengths[position]))
                       : QByteArrayView();
        }
        bool isNull(unsigned int position) const { return position >= m_count || !m_fields[position]; }
        QString text(unsigned int position) const { return QString::fromUtf8(bytes(position)); }

    private:
        char** m_fields;
        const unsigned long* m_lengths;
        unsigned int m_count;
    };

    // What becomes of the rest of the result when `row` throws.
    enum class Rest {
        // Read and dropped: the connection stays usable (and its session with
        // it), once every row has arrived.
        Drained,
        // Not waited for: the connection is closed at once, the server stops
        // sending, and the next statement opens the connection anew. For a
        // long result from afar, whose rest could take minutes to arrive.
        Abandoned,
    };

    // Runs the statement and hands each row to `row`, in the order the server
    // sends them. What `row` throws ends the read and goes on to the caller;
    // `rest` says what becomes of the rows not read. Returns the number of
    // rows read.
    static qint64 read(Connection& connection, const QString& statement,
                       const std::function<void(const Row&)>& row, Rest rest = Rest::Drained);

    // The values of the statement's first field, each distinct value once in
    // the order of its first row (a NULL as the empty text).
    static DistinctValues distinctValues(Connection& connection, const QString& statement);
};

} // namespace store
