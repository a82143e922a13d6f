#pragma once

#include <QString>

namespace store
{

// The statements on the news table `info`, each as the one line that is sent.
namespace info
{

// --- Change history and news notice ---

// Every item, newest date first.
QString historyStatement();
// The unread items (new = "1"), newest date first.
QString unreadStatement();
// Marks every item read; it has no condition, so every row becomes "0".
QString markReadStatement();

} // namespace info
} // namespace store
