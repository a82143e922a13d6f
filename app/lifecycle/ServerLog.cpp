/*
 * Defines the logging category that the header declares, named selvarin.server.
 */
#include "app/lifecycle/ServerLog.h"

namespace app
{

Q_LOGGING_CATEGORY(lcServer, "selvarin.server")

} // namespace app
