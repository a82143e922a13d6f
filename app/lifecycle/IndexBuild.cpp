/*
 * Decides whether the interaction table's index needs work, runs index::ensure on a worker thread,
 * and logs what it did. The worker stores m_result, closes its connection, and only then sets
 * m_finished. The main thread may therefore read result() once finished() is true or done() has
 * arrived.
 */
#include "app/lifecycle/IndexBuild.h"

#include "app/lifecycle/ServerLog.h"
#include "store/Connection.h"
#include "store/DbFailure.h"

namespace app
{

namespace index = store::vzaumod::index;

bool indexNeedsBuild(store::Connection& local)
{
    try {
        return !index::read(local).usable;
    } catch (const store::DbFailure& e) {
        qCWarning(lcServer).noquote() << "the interaction table's index could not be read:" << e.message();
        return true;
    }
}

// m_thread is declared after m_result and m_finished, so both already exist when the thread starts
// running.
IndexBuild::IndexBuild(store::ConnectionSettings settings, qint64 freeBytes)
    : m_thread(&IndexBuild::run, this, std::move(settings), freeBytes)
{
}

IndexBuild::~IndexBuild()
{
    wait();
}

void IndexBuild::wait()
{
    // Checking joinable() lets the destructor call wait() again after an explicit wait() without
    // joining twice.
    if (m_thread.joinable())
        m_thread.join();
}

void IndexBuild::run(store::ConnectionSettings settings, qint64 freeBytes)
{
    {
        // Made, used and closed on this thread.
        store::Connection connection(std::move(settings));
        m_result = index::ensure(connection, freeBytes);
    }
    // The release store pairs with the acquire load in finished(), so m_result is visible to the
    // thread that reads it.
    m_finished.store(true, std::memory_order_release);
    emit done();
}

void logIndexBuild(const index::Build& build)
{
    if (build.wasUsable)
        return;
    if (build.caughtUp)
        qCInfo(lcServer,
               "The interaction table's index was brought up to date with the rows appended in %lld ms",
               build.totalMs);
    else if (build.built)
        qCInfo(lcServer,
               "The interaction table's index was built over %lld rows in %lld ms (%lld ms rewriting "
               "the table)",
               build.rows, build.totalMs, build.rewriteMs);
    else
        qCWarning(lcServer,
                  "The interaction table's index could not be built, the table is read without it: %s",
                  qUtf8Printable(build.reason));
}

} // namespace app
