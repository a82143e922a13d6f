/*
 * Holds one index column's names as single-byte text, alongside an equally long array of collation
 * weights with one weight per byte. Offsets mark where each name starts, and each name also has a
 * hash and, for column 1, a first row. refresh() reloads the 256 weights and starts over when the
 * index's generation changes, then appends only the names with a higher sequence number. Searches
 * fold the query to weights the same way and scan all the weights at once with memmem, mapping
 * each hit back to a name by its offset. hashes() and firstRows() turn the names found into hashes
 * and a DistinctValues.
 */
#include "store/NameIndex.h"

#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/SqlText.h"
#include "store/VzaumodIndex.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace store
{

namespace index = vzaumod::index;

NameIndex::NameIndex(int column) : m_column(column) {}

void NameIndex::clear()
{
    m_generation.clear();
    // A last sequence of 0 makes the next refresh read every name again.
    m_lastSeq = 0;
    m_bytes.clear();
    m_weights.clear();
    // The leading 0 lets name i always run from m_start[i] to m_start[i + 1], and lets empty names
    // take no bytes.
    m_start.assign(1, 0);
    m_hash.clear();
    m_firstRow.clear();
}

void NameIndex::readWeights(Connection& connection)
{
    Query q(connection);
    q.openSql({index::weightsStatement()});
    // The statement must return one row of exactly 256 fields, where field b is byte b's weight in
    // hex; each must decode to exactly one byte.
    if (q.eof() || q.columnCount() != 256)
        throw DbFailure(QStringLiteral("The weights of cp1251_general_ci cannot be read"));
    for (int b = 0; b < 256; ++b) {
        const QByteArray weight = QByteArray::fromHex(q.field(b).toLatin1());
        if (weight.size() != 1)
            throw DbFailure(QStringLiteral("cp1251_general_ci gives byte %1 no single weight").arg(b));
        m_weight[size_t(b)] = weight.at(0);
    }
    // The blank's weight is kept for equalTo, which drops trailing blanks the way the collation
    // pads them.
    m_blank = m_weight[size_t(' ')];
}

namespace
{
// A non-negative integer as the server writes it; -1 for anything else.
qint64 number(QByteArrayView text)
{
    // An empty text and any text holding a non-digit both give -1.
    if (text.isEmpty())
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

void NameIndex::refresh(Connection& connection, const index::State& state)
{
    // A new generation means the stored names and weights no longer match the index, so everything
    // is cleared and read again.
    if (state.generation != m_generation) {
        clear();
        readWeights(connection);
        m_generation = state.generation;
    }
    // Only names above m_lastSeq are asked for. std::max keeps the highest sequence seen, whatever
    // order the rows come in.
    RowStream::read(connection, index::namesStatement(m_column, m_lastSeq),
                    [this](const RowStream::Row& row) {
                        const QByteArrayView bytes = row.bytes(1);
                        m_bytes.append(bytes);
                        // Each byte maps through the table, so m_weights stays as long as m_bytes
                        // and an offset into one is also an offset into the other.
                        for (char b : bytes)
                            m_weights.append(m_weight[static_cast<unsigned char>(b)]);
                        m_start.push_back(quint32(m_bytes.size()));
                        m_hash.push_back(quint32(number(row.bytes(2))));
                        // First rows are kept only for column 1; for other columns m_firstRow
                        // stays empty.
                        if (m_column == 1)
                            m_firstRow.push_back(number(row.bytes(3)));
                        m_lastSeq = std::max(m_lastSeq, number(row.bytes(0)));
                    });
}

QString NameIndex::text(int i) const
{
    QString out;
    out.reserve(qsizetype(m_start[size_t(i) + 1] - m_start[size_t(i)]));
    for (quint32 at = m_start[size_t(i)]; at < m_start[size_t(i) + 1]; ++at)
        out += cp1251Char(static_cast<unsigned char>(m_bytes.at(at)));
    return out;
}

QByteArray NameIndex::fold(const QString& text) const
{
    // The text is first limited to what cp1251Repertoire keeps; a character with no byte folds as
    // the weight of '?'.
    const QString held = cp1251Repertoire(text);
    QByteArray out;
    out.reserve(held.size());
    for (QChar c : held) {
        const int byte = cp1251Byte(c.unicode());
        out.append(m_weight[size_t(byte < 0 ? '?' : byte)]);
    }
    return out;
}

NameIndex::Pattern NameIndex::compile(const QString& text) const
{
    Pattern p;
    const QString held = cp1251Repertoire(text);
    // A pattern is anchored when it starts with neither wildcard: "ab%" is anchored, while "%ab"
    // and "_ab" are not.
    p.anchored = !held.isEmpty() && held.at(0) != QLatin1Char('%') && held.at(0) != QLatin1Char('_');
    QByteArray run;
    for (QChar c : held) {
        // Both wildcards only split the text into literal runs: "a%bc_d" gives the runs a, bc and
        // d, each folded to weights.
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            if (!run.isEmpty())
                p.runs.push_back(run);
            run.clear();
            continue;
        }
        const int byte = cp1251Byte(c.unicode());
        run.append(m_weight[size_t(byte < 0 ? '?' : byte)]);
    }
    if (!run.isEmpty())
        p.runs.push_back(run);
    return p;
}

int NameIndex::nameAt(qsizetype offset) const
{
    // upper_bound finds the first start past the offset, and one less is the name holding it. With
    // starts 0, 3 and 7, offset 5 gives name 1.
    return int(std::upper_bound(m_start.begin(), m_start.end(), quint32(offset)) - m_start.begin()) - 1;
}

namespace
{
bool occursIn(QByteArrayView haystack, const QByteArray& needle)
{
    return ::memmem(haystack.data(), size_t(haystack.size()), needle.constData(), size_t(needle.size())) !=
           nullptr;
}
} // namespace

NameIndex::Found NameIndex::matching(const Pattern& pattern, bool atStart, int most) const
{
    Found found;
    const bool anchored = atStart && pattern.anchored;
    // A pattern with no runs, such as "" or "%", matches every name, unless there are more than
    // most.
    if (pattern.runs.empty()) {
        if (size() > most) {
            found.tooMany = true;
            return found;
        }
        found.names.resize(size_t(size()));
        std::iota(found.names.begin(), found.names.end(), 0);
        return found;
    }
    // The longest run is looked for in all names at once.
    size_t longest = 0;
    // memmem scans for only the longest run, the rarest one to hit by chance; the other runs are
    // checked in each name it lands in.
    for (size_t r = 1; r < pattern.runs.size(); ++r) {
        if (pattern.runs[r].size() > pattern.runs[longest].size())
            longest = r;
    }
    const QByteArray& needle = pattern.runs[longest];
    const char* base = m_weights.constData();
    const size_t total = size_t(m_weights.size());
    size_t from = 0;
    while (from < total) {
        const void* hit = ::memmem(base + from, total - from, needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char*>(hit) - base);
        const int i = nameAt(qsizetype(at));
        const size_t end = m_start[size_t(i) + 1];
        // A hit that spans two names is rejected, and the search resumes one byte later.
        if (at + size_t(needle.size()) > end) {
            // Across the end of a name.
            from = at + 1;
            continue;
        }
        const QByteArrayView name = weights(i);
        bool all = true;
        for (size_t r = 0; r < pattern.runs.size() && all; ++r) {
            // When anchored, the first run must be a prefix; every other run but the longest,
            // which is already known to occur, only has to occur somewhere in the name.
            if (r == 0 && anchored)
                all = name.startsWith(QByteArrayView(pattern.runs[0]));
            else if (r != longest)
                all = occursIn(name, pattern.runs[r]);
        }
        if (all) {
            // Reaching most + 1 matches drops the list and reports tooMany instead.
            if (int(found.names.size()) >= most) {
                found.names.clear();
                found.tooMany = true;
                return found;
            }
            found.names.push_back(i);
        }
        // The search resumes past this name, so each name is found at most once.
        from = end;
    }
    return found;
}

NameIndex::Found NameIndex::containing(const QString& text, int most) const
{
    return matching(compile(text), false, most);
}

NameIndex::Found NameIndex::beginningWith(const QString& text, int most) const
{
    return matching(compile(text), true, most);
}

NameIndex::Found NameIndex::equalTo(const QString& text, int most) const
{
    QByteArray wanted = fold(text);
    // Trailing blank weights are dropped on both sides, so "ab" equals a name "ab  ", as under
    // blank padding.
    while (!wanted.isEmpty() && wanted.back() == m_blank)
        wanted.chop(1);
    const auto equal = [&](int i) {
        QByteArrayView name = weights(i);
        if (!name.startsWith(QByteArrayView(wanted)))
            return false;
        for (qsizetype at = wanted.size(); at < name.size(); ++at) {
            if (name.at(at) != m_blank)
                return false;
        }
        return true;
    };
    Found found;
    std::vector<int> candidates;
    // An empty wanted text can only equal names that are empty or all blanks, so every name is a
    // candidate.
    if (wanted.isEmpty()) {
        candidates.resize(size_t(size()));
        std::iota(candidates.begin(), candidates.end(), 0);
    } else {
        Pattern p;
        p.runs.push_back(wanted);
        p.anchored = true;
        // An anchored prefix search with no limit narrows the candidates, and equal() then checks
        // that only blanks follow the prefix.
        candidates = matching(p, true, size()).names;
    }
    for (int i : candidates) {
        if (!equal(i))
            continue;
        if (int(found.names.size()) >= most) {
            found.names.clear();
            found.tooMany = true;
            return found;
        }
        found.names.push_back(i);
    }
    return found;
}

QList<quint32> NameIndex::hashes(const std::vector<int>& names) const
{
    QList<quint32> out;
    QSet<quint32> seen;
    for (int i : names) {
        const quint32 h = hash(i);
        // Duplicate hashes are dropped, and the order in which each hash first appears is kept.
        if (!seen.contains(h)) {
            seen.insert(h);
            out.append(h);
        }
    }
    return out;
}

DistinctValues NameIndex::firstRows(int rows) const
{
    std::vector<int> order;
    for (int i = 0; i < size(); ++i) {
        // Names with no first row (-1) or with a first row beyond rows are left out.
        if (firstRow(i) >= 0 && firstRow(i) < rows)
            order.push_back(i);
    }
    // Names come in the order of their first rows already, as the index adds them.
    if (!std::is_sorted(order.begin(), order.end(),
                        [this](int a, int b) { return firstRow(a) < firstRow(b); }))
        std::sort(order.begin(), order.end(), [this](int a, int b) { return firstRow(a) < firstRow(b); });
    QString text;
    std::vector<qsizetype> start{0};
    std::vector<int> first;
    start.reserve(order.size() + 1);
    first.reserve(order.size());
    qsizetype length = 0;
    // The lengths are summed first, so the text is sized once and then written through data().
    for (int i : order)
        length += m_start[size_t(i) + 1] - m_start[size_t(i)];
    text.resize(length);
    QChar* out = text.data();
    for (int i : order) {
        for (quint32 at = m_start[size_t(i)]; at < m_start[size_t(i) + 1]; ++at)
            *out++ = cp1251Char(static_cast<unsigned char>(m_bytes.at(at)));
        // Each byte becomes one QChar, so the end offset in the text is the number of characters
        // written so far.
        start.push_back(out - text.constData());
        first.push_back(int(firstRow(i)));
    }
    return DistinctValues::ofFirstRows(std::move(text), std::move(start), std::move(first), rows);
}

} // namespace store
