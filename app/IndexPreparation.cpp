/*
 * Waits for the interaction index's build in a nested event loop while the notice is shown. The
 * loop ends on the build's done signal or on a termination request: for the wait, the termination
 * action quits the loop, and the earlier action is put back afterwards.
 */
#include "app/IndexPreparation.h"

#include "store/Connection.h"
#include "store/DiskSpace.h"
#include "ui/IndexNotice.h"
#include "ui/core/Termination.h"

#include <QEventLoop>

namespace app
{

bool prepareInteractionIndex(store::Connection& local, ui::Termination& termination,
                             std::unique_ptr<IndexBuild>& pending)
{
    if (termination.requested())
        return false;
    if (!indexNeedsBuild(local))
        return true;
    pending = std::make_unique<IndexBuild>(local.settings(), store::freeSpace(local.dataFolder()));
    QEventLoop loop;
    QObject::connect(pending.get(), &IndexBuild::done, &loop, &QEventLoop::quit);
    ui::IndexNotice notice;
    QObject::connect(&notice, &ui::IndexNotice::closeRequested, &loop,
                     [&termination] { termination.request(); });
    const std::function<void()> previous = termination.action();
    termination.setAction([&loop] { loop.quit(); });
    notice.show();
    // The build can end before done was connected to the loop. Without the finished() check, the
    // loop would then wait for a signal that never comes.
    if (!pending->finished() && !termination.requested())
        loop.exec();
    termination.setAction(previous);
    notice.hide();
    if (termination.requested())
        return false;
    logIndexBuild(pending->result());
    pending.reset();
    return true;
}

} // namespace app
