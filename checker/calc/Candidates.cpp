/*
 * Answers a calculation's pair and warning queries in one of three ways, tried in turn. The first
 * is the candidate rows of CandidateRows, read one first name at a time into a cached batch. The
 * second is a statement through the table's index, limited to the hashes of the names that may
 * match. The last is the statement over the whole table. prepare must run for each selection
 * before any query: it clears the per-selection caches, gives each distinct name key a mark
 * column, reads the index state and refreshes the mnn1 names. m_keyed is shared by all paths, and
 * any failure through the index clears it for the rest of the calculation.
 */
#include "checker/calc/Candidates.h"

#include "checker/calc/CalcLog.h"
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"

namespace checker
{

namespace v = store::vzaumod;

namespace
{
// What the names of a selected name are looked for as.
enum Kind { FirstContains, SecondContains, FirstBegins };
} // namespace

Candidates::Candidates(store::Query& pairQuery, store::Query& warningQuery, int limit,
                       CalculationStatistics& statistics, store::TableNames* names)
    : m_pairQuery(pairQuery), m_warningQuery(warningQuery), m_limit(limit), m_statistics(statistics),
      m_names(names), m_rows(pairQuery.connection(), limit, statistics)
{
    // Without TableNames handed in, the object owns a set of its own, which lives only as long as
    // it does.
    if (!m_names) {
        m_ownNames = std::make_unique<store::TableNames>();
        m_names = m_ownNames.get();
    }
}

Candidates::~Candidates() = default;

void Candidates::prepare(const QStringList& selected)
{
    // Every cache belongs to one selection: a batch of an earlier one was marked for other mark
    // columns.
    m_found.clear();
    m_batches.clear();
    m_seconds.clear();
    m_column.clear();
    m_keyed = false;
    for (const QString& name : selected) {
        const QString key = v::nameKey(name);
        if (!m_column.contains(key)) {
            // Mark columns start at 4 because a batch row first holds mnn1, mnn2, effect and the
            // warning's mark (columns 0 to 3); e.g. selected A, B, A gives A→4 and B→5, and
            // m_seconds holds A, B.
            m_column.insert(key, 4 + int(m_seconds.size()));
            m_seconds << name;
        }
    }
    v::index::State state;
    // An empty selection gathers nothing: m_keyed stays false and m_rows is not prepared.
    if (selected.isEmpty())
        return;
    store::Connection& connection = m_pairQuery.connection();
    try {
        state = v::index::read(connection);
        // Rows read through the index can stand for a scan's first row only while a scan meets
        // them in id order; otherwise every query the candidates do not answer goes to the whole
        // table.
        if (state.ordered) {
            m_names->mnn1.refresh(connection, state);
            // Read again once needed.
            if (m_names->mnn2.loaded())
                m_names->mnn2.refresh(connection, state);
            m_keyed = true;
        }
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "the index of the interaction table cannot be read:" << e.message();
        // The state is reset even when only a refresh failed, so m_rows is not handed an index
        // whose names were not read.
        state = v::index::State();
        m_keyed = false;
    }
    m_state = state;
    // m_rows gets the mnn1 names only while the index can be asked; without them it gathers by one
    // scan.
    m_rows.prepare(selected, state, m_keyed ? &m_names->mnn1 : nullptr);
}

const QList<quint32>* Candidates::hashes(int kind, const QString& name)
{
    // The kind is put before the key so that one name looked for in different ways is cached
    // apart; e.g. FirstBegins (2) and key k give "2k".
    const QString key = QString::number(kind) + v::nameKey(name);
    auto found = m_found.find(key);
    if (found == m_found.end()) {
        std::optional<QList<quint32>> hashes;
        try {
            store::NameIndex& names = kind == SecondContains ? m_names->mnn2 : m_names->mnn1;
            // The mnn2 names are read only when a pair first needs them, with the state read in
            // prepare.
            if (kind == SecondContains && !names.loaded())
                names.refresh(m_pairQuery.connection(), m_state);
            const store::NameIndex::Found f =
                kind == FirstBegins ? names.beginningWith(name, m_limit) : names.containing(name, m_limit);
            // Too many matches leave the optional empty, so the name is not looked up again and
            // the caller asks another way.
            if (!f.tooMany)
                hashes = names.hashes(f.names);
        } catch (const store::DbFailure& e) {
            qCInfo(lcCalc).noquote() << "the names of the interaction table cannot be read:" << e.message();
            // A failure is cached as none too, and clearing m_keyed keeps the rest of the
            // calculation off the index.
            m_keyed = false;
        }
        found = m_found.insert(key, hashes);
    }
    return found->has_value() ? &found->value() : nullptr;
}

const Candidates::Batch* Candidates::batch(const QString& name)
{
    const QString key = v::nameKey(name);
    // A first name's batch is read once and then answers all its pairs and its warning.
    if (auto held = m_batches.constFind(key); held != m_batches.constEnd())
        return &*held;
    // A failure gathers the candidates anew once; a second one leaves the
    // statements to be asked otherwise.
    store::Query& query = m_pairQuery;
    // part(key) is 0 when no part holds the name, and recover() may uncover every name, which ends
    // the loop before a second try.
    for (int attempt = 0; attempt < 2 && m_rows.part(key) > 0; ++attempt) {
        try {
            // m_seconds goes in so that the statement marks, for each selected name, the row that
            // pair would take.
            query.openSql({v::candidateRowsStatement(name, m_seconds, m_rows.part(key))});
            ++m_statistics.candidateStatements;
            Batch b;
            b.fields = query.columnCount();
            b.cells = query.readAll();
            query.close();
            return &*m_batches.insert(key, b);
        } catch (const store::DbFailure& e) {
            qCInfo(lcCalc).noquote() << "a statement over the candidate rows failed, they are gathered anew:"
                                     << e.message();
            m_rows.recover();
        }
    }
    // None sends the caller through the index or to the whole table.
    return nullptr;
}

int Candidates::firstMarked(const Batch& batch, int column)
{
    // Since a column is never negative, this also returns before the division below when a batch
    // has no fields.
    if (batch.fields <= column)
        return -1;
    const int rows = int(batch.cells.size() / batch.fields);
    for (int row = 0; row < rows; ++row) {
        // Cells hold the rows one after another, fields cells each; e.g. with 6 fields, column 4
        // of row 2 is cell 16.
        if (batch.cells.at(qsizetype(row) * batch.fields + column) == QLatin1String("1"))
            return row;
    }
    return -1;
}

bool Candidates::throughIndex(store::Query& query, const QString& statement)
{
    try {
        query.openSql({statement});
        ++m_statistics.keyedStatements;
        return true;
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "a statement through the index failed, the whole table is asked:"
                                 << e.message();
        // Clearing m_keyed stops any later query of this calculation from trying the index; the
        // caller then opens the whole-table statement in the same query.
        m_keyed = false;
        return false;
    }
}

PairRow Candidates::pair(const QString& first, const QString& second)
{
    if (const Batch* b = batch(first)) {
        // The mark column is that of the second name's key, and the first row marked is the one
        // the whole-table statement would return first.
        const int row = firstMarked(*b, m_column.value(v::nameKey(second)));
        if (row < 0)
            return {};
        const qsizetype at = qsizetype(row) * b->fields;
        // Columns 0 to 2 of a batch row are mnn1, mnn2 and effect.
        return {b->cells.at(at), b->cells.at(at + 1), b->cells.at(at + 2)};
    }
    store::Query& query = m_pairQuery;
    bool opened = false;
    // m_keyed is checked again after each hashes() call because a failed read of names clears it.
    if (m_keyed) {
        // The rows of the second name's mnn2 when they are few, else those
        // of the first name's mnn1.
        if (const QList<quint32>* second2 = hashes(SecondContains, second); second2 && m_keyed)
            opened = throughIndex(query, v::keyedPairStatement(first, second, 2, *second2));
        else if (const QList<quint32>* first1 = hashes(FirstContains, first); first1 && m_keyed)
            opened = throughIndex(query, v::keyedPairStatement(first, second, 1, *first1));
    }
    // Reached without the index or after its statement failed; a failure here throws DbFailure out
    // of the calculation.
    if (!opened) {
        ++m_statistics.tableStatements;
        query.openSql({v::firstPairStatement(first, second)});
    }
    // Keyed and whole-table statements are read at the same field positions, 1 to 3.
    return {query.field(1), query.field(2), query.field(3)};
}

std::optional<QString> Candidates::warning(const QString& name)
{
    if (const Batch* b = batch(name)) {
        // Column 3 marks the row the warning statement would take first, and the effect is column
        // 2 of that row.
        const int row = firstMarked(*b, 3);
        if (row < 0)
            return std::nullopt;
        return b->cells.at(qsizetype(row) * b->fields + 2);
    }
    store::Query& query = m_warningQuery;
    bool opened = false;
    // A warning is asked through the mnn1 names that begin with the name.
    if (m_keyed) {
        if (const QList<quint32>* begins = hashes(FirstBegins, name); begins && m_keyed)
            opened = throughIndex(query, v::keyedWarningStatement(name, *begins));
    }
    if (!opened) {
        ++m_statistics.tableStatements;
        query.openSql({v::firstWarningStatement(name)});
    }
    // No row means no warning; otherwise its effect is field 3, as in WholeTable.
    if (query.recordCount() == 0)
        return std::nullopt;
    return query.field(3);
}

} // namespace checker
