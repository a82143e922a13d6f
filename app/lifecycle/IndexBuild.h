#pragma once

#include "store/Settings.h"
#include "store/VzaumodIndex.h"

#include <QObject>
#include <atomic>
#include <thread>

namespace store
{
class Connection;
}

namespace app
{

// Whether the interaction table's index has to be built or brought up to
// date (store::vzaumod::index::ensure has work to do): it is missing,
// incomplete or behind the table, as at the first start of a data folder made
// by an earlier build. Reads only the index's state. A state that cannot be
// read counts as needing the build, which then says what fails.
bool indexNeedsBuild(store::Connection& local);

// Builds the interaction table's index (store::vzaumod::index::ensure) on a
// thread of its own, through a connection of its own to the server the
// given settings reach (a connection belongs to the thread that opened it);
// the program's own server is proved its own before anything is sent, as
// on any connection. The build starts as the object is made; done() is
// emitted from that thread once it has ended, whatever the outcome.
//
// To end the program during a build, the server is stopped: the build's
// statement then fails, and the index stays unusable (its state says
// incomplete, or it is not there), so that the next start builds it anew.
// The object waits for the thread as it is destroyed: destroy it after the
// server was told to stop, or after done().
class IndexBuild : public QObject
{
    Q_OBJECT
public:
    // freeBytes: the free space beside the data folder (-1: unknown).
    IndexBuild(store::ConnectionSettings settings, qint64 freeBytes);
    ~IndexBuild() override;
    IndexBuild(const IndexBuild&) = delete;
    IndexBuild& operator=(const IndexBuild&) = delete;

    // Waits for the thread to end.
    void wait();
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // What the build did; read once finished().
    const store::vzaumod::index::Build& result() const { return m_result; }

signals:
    void done();

private:
    void run(store::ConnectionSettings settings, qint64 freeBytes);

    store::vzaumod::index::Build m_result;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// Writes what a build did (built, over how many rows, how long; or why it
// could not be built) to the log (selvarin.server).
void logIndexBuild(const store::vzaumod::index::Build& build);

} // namespace app
