#pragma once

#include "store/Failure.h"
#include "ui/core/Messages.h"

#include <QString>

namespace store
{
class Query;
class Table;
} // namespace store

namespace exchange
{

// A synchronisation run that cannot go on for a reason of its own (the
// database layer reports its own failures as store::DbFailure).
class SyncFailure : public store::Failure
{
public:
    using Failure::Failure;
};

// The progress window of a synchronisation run.
class SyncProgress
{
public:
    virtual ~SyncProgress() = default;
    virtual void showProgress() = 0;
    // The number of rows about to be pulled.
    virtual void setMaximum(int maximum) = 0;
    // One more row pulled; the window repaints now and then.
    virtual void advance() = 0;
    virtual void closeProgress() = 0;
};

// One synchronisation run with the project's server: pulls the interaction
// rows above the local watermark, pushes the feedback queue, pulls the news
// above the local watermark, reports the counts and announces a new version.
// Every statement stands on its own (auto-commit) and nothing is undone after
// a failure, except for the news: they are stored together or not at all.
// The interaction rows are read as they arrive and written many to an
// insert, in the order of their ids, so a run that ends anywhere (killed,
// failed) leaves the watermark where the next run finds exactly the rows
// still missing.
// Whatever fails is logged (selvarin.exchange); the user sees the run's
// boxes, and when the program's own disk is full, the box that says so.
class Synchronisation
{
public:
    enum class Result {
        Declined,  // the user answered No: nothing happened
        Failed,    // the failure message was shown, the progress window closed
        Succeeded, // the program is to end now (termination request)
    };

    // local: a query on the local connection; remote: the query that runs
    // statements on the project's server; table: the local vzaumod through
    // which pulled rows are appended.
    Synchronisation(store::Query& local, store::Query& remote, store::Table& table, ui::Messages& messages,
                    SyncProgress& progress);

    Result run();

    // The texts of the run's own messages.
    static QString countsMessage(int pulled, int sent);
    static QString newVersionMessage();
    static QString failureMessage();

private:
    void pullRows(const QString& watermark, const QString& highest);

    store::Query& m_local;
    store::Query& m_remote;
    store::Table& m_table;
    ui::Messages& m_messages;
    SyncProgress& m_progress;
};

} // namespace exchange
