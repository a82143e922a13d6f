#pragma once

#include <QLoggingCategory>

namespace store
{

// What the database layer does on its own and nobody sees in a box: a
// connection found lost and opened again, a server brought back, a failure
// put down to a full disk.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace store
