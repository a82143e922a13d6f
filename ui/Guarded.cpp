/*
 * Runs a handler body and reports whether it finished, showing a store::Failure or std::exception
 * as an error message.
 */
#include "ui/Guarded.h"

#include "store/Failure.h"

namespace ui
{

bool guarded(Messages& messages, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const store::Failure& e) {
        messages.showError(e.message());
    } catch (const std::exception& e) {
        messages.showError(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace ui
