/*
 * Defines the lcStore logging category that the header declares.
 */
#include "store/StoreLog.h"

namespace store
{

Q_LOGGING_CATEGORY(lcStore, "selvarin.store")

} // namespace store
