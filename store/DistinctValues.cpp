/*
 * Collects a column's distinct values in the order they first appear, with the row where each
 * first appears and the count of all rows. The Builder hashes each value's UTF-8 bytes into an
 * open-addressed slot table over one shared byte buffer. finish() decodes every value into one
 * UTF-16 text with its offsets, then leaves the Builder empty. ofFirstRows() takes such arrays as
 * they are given.
 */
#include "store/DistinctValues.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <cstring>

namespace store
{

DistinctValues DistinctValues::of(const QStringList& rows)
{
    Builder builder;
    // Values are added in list order, so row i is the list's i-th string.
    for (const QString& value : rows)
        builder.add(value);
    return builder.finish();
}

DistinctValues DistinctValues::ofFirstRows(QString text, std::vector<qsizetype> start,
                                           std::vector<int> firstRow, int rows)
{
    DistinctValues values;
    values.m_text = std::move(text);
    values.m_start = std::move(start);
    values.m_firstRow = std::move(firstRow);
    values.m_rows = rows;
    return values;
}

QStringList DistinctValues::values() const
{
    QStringList out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i)
        out.append(value(i).toString());
    return out;
}

DistinctValues::Builder::Builder() : m_slots(1024, 0) {}

bool DistinctValues::Builder::add(QByteArrayView utf8)
{
    // Slots hold an entry's index plus one, 0 meaning empty. Probing steps on from hash & mask and
    // wraps; the mask works because the slot count stays a power of two (1024, then doubled).
    const size_t hash = qHash(utf8);
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const int entry = m_slots[slot] - 1;
        if (entry < 0)
            break;
        const qsizetype start = m_start[size_t(entry)];
        const qsizetype length = m_start[size_t(entry) + 1] - start;
        // The stored hash is compared first, so most mismatches skip memcmp. Two empty values
        // match without it.
        if (m_hash[size_t(entry)] == hash && length == utf8.size() &&
            (length == 0 || std::memcmp(m_bytes.constData() + start, utf8.data(), size_t(length)) == 0)) {
            // A duplicate still counts as a row, so a later new value's first row is its true row
            // index.
            ++m_rows;
            return false;
        }
    }
    // A value not seen before: its first row is this one.
    m_bytes.append(utf8);
    // The new end offset closes this entry and is where the next one starts.
    m_start.push_back(m_bytes.size());
    m_hash.push_back(hash);
    m_firstRow.push_back(m_rows);
    ++m_rows;
    // Keeps the table at most half full: with 1024 slots, the 513th distinct value calls grow().
    // grow() also places this new entry, so the else branch must not insert it again.
    if (m_firstRow.size() * 2 > m_slots.size())
        grow();
    else {
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == 0) {
                m_slots[slot] = int(m_firstRow.size());
                break;
            }
        }
    }
    return true;
}

void DistinctValues::Builder::grow()
{
    // Entries are placed again by their stored hashes under the new mask; no bytes are hashed
    // again.
    m_slots.assign(m_slots.size() * 2, 0);
    const size_t mask = m_slots.size() - 1;
    for (size_t entry = 0; entry < m_hash.size(); ++entry) {
        for (size_t slot = m_hash[entry] & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == 0) {
                m_slots[slot] = int(entry + 1);
                break;
            }
        }
    }
}

DistinctValues DistinctValues::Builder::finish()
{
    DistinctValues values;
    // UTF-16 takes at most as many units as UTF-8 takes bytes.
    values.m_text.resize(m_bytes.size());
    QChar* const begin = values.m_text.data();
    QChar* out = begin;
    values.m_start.reserve(m_firstRow.size() + 1);
    // Each value on its own: nothing carries over from one to the next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (size_t entry = 0; entry < m_firstRow.size(); ++entry) {
        out = decoder.appendToBuffer(
            out, QByteArrayView(m_bytes.constData() + m_start[entry], m_start[entry + 1] - m_start[entry]));
        values.m_start.push_back(out - begin);
    }
    // Cut down to the units actually written; squeeze() releases the spare capacity.
    values.m_text.truncate(out - begin);
    values.m_text.squeeze();
    values.m_firstRow = std::move(m_firstRow);
    values.m_rows = m_rows;
    *this = Builder();
    return values;
}

} // namespace store
