#pragma once

#include <functional>

namespace store
{
class Query;
}

namespace views
{

// The news items of `info` as the change history window shows them. The
// window hands in the query whose result it shows.
class News
{
public:
    explicit News(store::Query& query);

    // The news check at start-up: the unread items, newest first, are opened
    // in the query and, if there are any, handed to show, which returns once
    // the user has read them; then every item is marked read. With no unread
    // item nothing is shown or changed. Throws store::DbFailure when a
    // statement fails: a failed select shows nothing, a failed update leaves
    // every flag as it was.
    void check(const std::function<void()>& show);

    // The whole change history, newest first, opened in the query; marks
    // nothing. Throws store::DbFailure.
    void openHistory();

private:
    store::Query& m_query;
};

} // namespace views
