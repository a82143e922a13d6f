#pragma once

#include <QLoggingCategory>

namespace checker
{

// The logging category selvarin.calc, one of the program's four (all of them
// listed in docs/development.md, "Logging").
//
// What the calculation does on its own and no window shows: candidate rows
// that could not be gathered or used, the statements then going to the
// whole table.
Q_DECLARE_LOGGING_CATEGORY(lcCalc)

} // namespace checker
