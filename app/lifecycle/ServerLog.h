#pragma once

#include <QLoggingCategory>

namespace app
{

// The logging category selvarin.server, one of the program's four (all of them
// listed in docs/development.md, "Logging").
//
// Messages of the private server's start and stop that no window shows.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

} // namespace app
