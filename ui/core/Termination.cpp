/*
 * Sets the flag before running any set action, so that action already sees requested() true.
 */
#include "ui/core/Termination.h"

namespace ui
{

void Termination::request()
{
    m_requested = true;
    if (m_action)
        m_action();
}

} // namespace ui
