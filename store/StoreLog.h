#pragma once

#include <QLoggingCategory>

namespace store
{

// The logging category selvarin.store, one of the program's four (all of them
// listed in docs/development.md, "Logging").
//
// What the database layer does on its own and nobody sees in a box: a
// connection found lost and opened again, a server brought back, a failure
// put down to a full disk.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace store
