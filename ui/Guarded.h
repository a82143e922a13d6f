#pragma once

#include "ui/core/Messages.h"

#include <functional>

namespace ui
{

// Runs a handler body; any exception it lets through ends it and is shown in
// the standard error box: a store::Failure with its message, any other
// std::exception with its what(). The program goes on. Returns false when it threw.
bool guarded(Messages& messages, const std::function<void()>& body);

} // namespace ui
