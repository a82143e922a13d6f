/*
 * Defines lcServer, the selvarin.server logging category declared in Log.h.
 */
#include "app/lifecycle/Log.h"

namespace app
{

Q_LOGGING_CATEGORY(lcServer, "selvarin.server")

} // namespace app
