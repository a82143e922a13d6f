/*
 * Defines the logging category lcCalc, filtered as selvarin.calc.
 */
#include "checker/calc/Log.h"

namespace checker
{

Q_LOGGING_CATEGORY(lcCalc, "selvarin.calc")

} // namespace checker
