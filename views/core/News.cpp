/*
 * Runs the news statements in the window's query: check shows unread items only when some exist,
 * then marks them read; openHistory just opens everything.
 */
#include "views/core/News.h"

#include "store/Info.h"
#include "store/Query.h"

namespace views
{

News::News(store::Query& query) : m_query(query) {}

void News::check(const std::function<void()>& show)
{
    m_query.openSql({store::info::unreadStatement()});
    if (m_query.recordCount() == 0)
        return;
    show();
    // Runs only after show returns, so if show throws, the items stay unread.
    m_query.execSql({store::info::markReadStatement()});
}

void News::openHistory()
{
    m_query.openSql({store::info::historyStatement()});
}

} // namespace views
