#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace store
{

// The values of one column of a result, each distinct value once, in the
// order of its first row, with the number of that row; and the number of
// rows. Compact: all values in one text, found by their offsets.
//
// What a search for the first row whose value begins with a text needs: that
// row holds the first occurrence of its value (an earlier row with the same
// value would begin with the text too), so searching the distinct values in
// this order finds the value of that very row, and firstRow() gives the row.
// A column of a million rows over fifty thousand names is held as fifty
// thousand values.
class DistinctValues
{
public:
    DistinctValues() = default;

    // The values of every row, in row order.
    static DistinctValues of(const QStringList& rows);
    // Values known to be distinct, one after another in `text` (value i from
    // start[i] to start[i + 1]), each with the row it occurs first in, in
    // the order of those rows; of `rows` rows in all.
    static DistinctValues ofFirstRows(QString text, std::vector<qsizetype> start, std::vector<int> firstRow,
                                      int rows);

    // The number of rows the values were gathered from.
    int rowCount() const { return m_rows; }
    // The number of distinct values.
    int size() const { return int(m_firstRow.size()); }
    bool isEmpty() const { return m_firstRow.empty(); }
    QStringView value(int i) const
    {
        return QStringView(m_text).mid(m_start[size_t(i)], m_start[size_t(i) + 1] - m_start[size_t(i)]);
    }
    // The row in which the value occurs first.
    int firstRow(int i) const { return m_firstRow[size_t(i)]; }
    // Every distinct value, in order.
    QStringList values() const;
    // The same values with the same first rows, of as many rows.
    bool operator==(const DistinctValues& other) const
    {
        return m_rows == other.m_rows && m_firstRow == other.m_firstRow && m_start == other.m_start &&
               m_text == other.m_text;
    }

    // Gathers the values row after row; values are told apart by their
    // bytes (UTF-8), exactly, letter case and blanks included.
    class Builder
    {
    public:
        Builder();
        // The value of the next row; true when it occurs here first.
        bool add(QByteArrayView utf8);
        bool add(const QString& value) { return add(QByteArrayView(value.toUtf8())); }
        // The number of distinct values so far.
        int size() const { return int(m_firstRow.size()); }
        // The bytes of a value so far, and the row in which it occurs first.
        QByteArrayView bytes(int i) const
        {
            return QByteArrayView(m_bytes.constData() + m_start[size_t(i)],
                                  m_start[size_t(i) + 1] - m_start[size_t(i)]);
        }
        int firstRow(int i) const { return m_firstRow[size_t(i)]; }
        DistinctValues finish();

    private:
        void grow();

        QByteArray m_bytes;
        std::vector<qsizetype> m_start{0};
        std::vector<size_t> m_hash;
        std::vector<int> m_firstRow;
        // Open addressing over the entries: index + 1, 0 for a free slot.
        std::vector<int> m_slots;
        int m_rows = 0;
    };

private:
    QString m_text;
    std::vector<qsizetype> m_start{0};
    std::vector<int> m_firstRow;
    int m_rows = 0;
};

} // namespace store
