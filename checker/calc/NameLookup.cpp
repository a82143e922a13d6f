#include "checker/calc/NameLookup.h"

#include "store/Query.h"
#include "store/Vzaumod.h"

namespace checker
{

NameLookup::NameLookup(store::Query& presence, store::Query& alias) : m_presence(presence), m_alias(alias) {}

bool NameLookup::inTable(const QString& text)
{
    m_presence.openSql({store::vzaumod::presenceStatement(text)});
    return m_presence.recordCount() > 0;
}

std::optional<QString> NameLookup::heldName(const QString& text)
{
    m_alias.openSql({store::vzaumod::aliasStatement(text)});
    if (m_alias.recordCount() == 0)
        return std::nullopt;
    return m_alias.field(4);
}

} // namespace checker
