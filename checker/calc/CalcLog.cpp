/*
 * Defines the logging category lcCalc under the name selvarin.calc.
 */
#include "checker/calc/CalcLog.h"

namespace checker
{

Q_LOGGING_CATEGORY(lcCalc, "selvarin.calc")

} // namespace checker
