#pragma once

#include <QLoggingCategory>

namespace app
{

// Messages of the private server's start and stop that no window shows.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

} // namespace app
