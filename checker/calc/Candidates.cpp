#include "checker/calc/Candidates.h"

#include "checker/calc/Calculation.h"
#include "checker/calc/Log.h"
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

void WholeTable::pair(store::Query& query, const QString& first, const QString& second)
{
    ++m_statistics.tableStatements;
    query.openSql({v::pairStatement(first, second)});
}

void WholeTable::warning(store::Query& query, const QString& name)
{
    ++m_statistics.tableStatements;
    query.openSql({v::warningStatement(name)});
}

Candidates::Candidates(store::Connection& connection, int limit, CalculationStatistics& statistics,
                       store::TableNames* names)
    : m_connection(connection), m_limit(limit), m_statistics(statistics), m_names(names),
      m_rows(connection, limit, statistics)
{
    if (!m_names) {
        m_ownNames = std::make_unique<store::TableNames>();
        m_names = m_ownNames.get();
    }
}

Candidates::~Candidates() = default;

void Candidates::prepare(const QStringList& selected)
{
    m_found.clear();
    m_keyed = false;
    v::index::State state;
    if (selected.isEmpty())
        return;
    try {
        state = v::index::read(m_connection);
        if (state.ordered) {
            m_names->mnn1.refresh(m_connection, state);
            // Read again once needed.
            if (m_names->mnn2.loaded())
                m_names->mnn2.refresh(m_connection, state);
            m_keyed = true;
        }
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "the index of the interaction table cannot be read:" << e.message();
        state = v::index::State();
        m_keyed = false;
    }
    m_state = state;
    m_rows.prepare(selected, state, m_keyed ? &m_names->mnn1 : nullptr);
}

const QList<quint32>* Candidates::hashes(int kind, const QString& name)
{
    const QString key = QString::number(kind) + v::nameKey(name);
    auto found = m_found.find(key);
    if (found == m_found.end()) {
        std::optional<QList<quint32>> hashes;
        try {
            store::NameIndex& names = kind == SecondContains ? m_names->mnn2 : m_names->mnn1;
            if (kind == SecondContains && !names.loaded())
                names.refresh(m_connection, m_state);
            const store::NameIndex::Found f =
                kind == FirstBegins ? names.beginningWith(name, m_limit) : names.containing(name, m_limit);
            if (!f.tooMany)
                hashes = names.hashes(f.names);
        } catch (const store::DbFailure& e) {
            qCInfo(lcCalc).noquote() << "the names of the interaction table cannot be read:" << e.message();
            m_keyed = false;
        }
        found = m_found.insert(key, hashes);
    }
    return found->has_value() ? &found->value() : nullptr;
}

bool Candidates::overCandidates(store::Query& query, const QString& key,
                                const std::function<QString(int)>& statement)
{
    // A failure gathers the candidates anew once; a second one leaves the
    // statement to be asked otherwise.
    for (int attempt = 0; attempt < 2 && m_rows.part(key) > 0; ++attempt) {
        try {
            query.openSql({statement(m_rows.part(key))});
            ++m_statistics.candidateStatements;
            return true;
        } catch (const store::DbFailure& e) {
            qCInfo(lcCalc).noquote() << "a statement over the candidate rows failed, they are gathered anew:"
                                     << e.message();
            m_rows.recover();
        }
    }
    return false;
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
        m_keyed = false;
        return false;
    }
}

void Candidates::pair(store::Query& query, const QString& first, const QString& second)
{
    if (overCandidates(query, v::nameKey(first),
                       [&](int part) { return v::candidatePairStatement(first, second, part); }))
        return;
    if (m_keyed) {
        // The rows of the second name's mnn2 when they are few, else those
        // of the first name's mnn1.
        if (const QList<quint32>* second2 = hashes(SecondContains, second); second2 && m_keyed) {
            if (throughIndex(query, v::keyedPairStatement(first, second, 2, *second2)))
                return;
        } else if (const QList<quint32>* first1 = hashes(FirstContains, first); first1 && m_keyed) {
            if (throughIndex(query, v::keyedPairStatement(first, second, 1, *first1)))
                return;
        }
    }
    ++m_statistics.tableStatements;
    query.openSql({v::firstPairStatement(first, second)});
}

void Candidates::warning(store::Query& query, const QString& name)
{
    if (overCandidates(query, v::nameKey(name),
                       [&](int part) { return v::candidateWarningStatement(name, part); }))
        return;
    if (m_keyed) {
        if (const QList<quint32>* begins = hashes(FirstBegins, name); begins && m_keyed) {
            if (throughIndex(query, v::keyedWarningStatement(name, *begins)))
                return;
        }
    }
    ++m_statistics.tableStatements;
    query.openSql({v::firstWarningStatement(name)});
}

} // namespace checker
