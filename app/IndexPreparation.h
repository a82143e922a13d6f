#pragma once

#include "app/lifecycle/IndexBuild.h"

#include <memory>

namespace store
{
class Connection;
}
namespace ui
{
class Termination;
}

namespace app
{

// Makes the interaction table's index usable before the main window opens.
// When it has to be built (app::indexNeedsBuild), the build runs on a
// thread of its own (app::IndexBuild) while the notice window (ui::IndexNotice)
// stands on the screen and this thread waits in an event loop: windows are
// painted, and a termination request is served at once. Closing the notice
// is such a request.
//
// Returns true once the index is ready (or could not be built: the table is
// then read without it). Returns false when the program is to end: the build
// goes on in `pending`, whose destruction waits for it; destroy it after the
// server was told to stop, which ends the build's statement.
bool prepareInteractionIndex(store::Connection& local, ui::Termination& termination,
                             std::unique_ptr<IndexBuild>& pending);

} // namespace app
