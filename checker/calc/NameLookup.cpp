/*
 * Answers the search box's two questions through one shared choice made by way(). The index's mnn1
 * names show that no row can match, give the hashes to ask through the index, or send the
 * statement to the whole table. inTable and heldName each call way afresh, so the index state is
 * read again for every question. A failure inside way is logged and turns into the whole-table
 * path; a failure of the statement itself propagates.
 */
#include "checker/calc/NameLookup.h"

#include "checker/calc/CalcLog.h"
#include "checker/calc/CandidateRows.h"
#include "store/DbFailure.h"
#include "store/NameIndex.h"
#include "store/Query.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"

namespace checker
{

namespace v = store::vzaumod;

NameLookup::NameLookup(store::Query& presence, store::Query& alias, store::TableNames* names)
    : m_presence(presence), m_alias(alias), m_names(names)
{
}

NameLookup::Through NameLookup::way(const QString& text, bool equal, bool firstRow, QList<quint32>& hashes)
{
    // Without names every question goes to the whole table.
    if (!m_names)
        return Through::Table;
    try {
        const v::index::State state = v::index::read(m_presence.connection());
        // An unusable index is not refreshed at all.
        if (!state.usable)
            return Through::Table;
        m_names->mnn1.refresh(m_presence.connection(), state);
        // More matching names than the candidates' limit make the index path too long, and the
        // table is asked instead.
        const int most = CandidateRows::defaultLimit;
        const store::NameIndex::Found found =
            equal ? m_names->mnn1.equalTo(text, most) : m_names->mnn1.containing(text, most);
        if (found.tooMany)
            return Through::Table;
        // No value of the table can match.
        if (found.names.empty())
            return Through::Nothing;
        // The rows through the index come in id order: the order of a scan
        // only while the index says so.
        if (firstRow && !state.ordered)
            return Through::Table;
        hashes = m_names->mnn1.hashes(found.names);
        return Through::Index;
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "the index of the interaction table cannot be read, the table is asked:"
                                 << e.message();
        return Through::Table;
    }
}

bool NameLookup::inTable(const QString& text)
{
    QList<quint32> hashes;
    // Presence needs only whether some row exists, so rows in id order serve even when a scan
    // would meet them in another order.
    switch (way(text, false, false, hashes)) {
    case Through::Nothing:
        return false;
    case Through::Index:
        m_presence.openSql({v::keyedPresenceStatement(text, hashes)});
        return m_presence.recordCount() > 0;
    case Through::Table:
        break;
    }
    m_presence.openSql({v::firstPresenceStatement(text)});
    return m_presence.recordCount() > 0;
}

std::optional<QString> NameLookup::heldName(const QString& text)
{
    QList<quint32> hashes;
    // An alias needs equal names and the first row's field 4, so the index serves only while it
    // gives the order of a scan.
    switch (way(text, true, true, hashes)) {
    case Through::Nothing:
        return std::nullopt;
    case Through::Index:
        m_alias.openSql({v::keyedAliasStatement(text, hashes)});
        break;
    case Through::Table:
        m_alias.openSql({v::firstAliasStatement(text)});
        break;
    }
    if (m_alias.recordCount() == 0)
        return std::nullopt;
    return m_alias.field(4);
}

} // namespace checker
