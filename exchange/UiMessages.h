#pragma once

#include "exchange/core/Messages.h"

namespace exchange
{

// The exchange's message boxes shown through the program's one message-box seam.
class UiMessages : public Messages
{
public:
    bool message(Kind kind, const QString& text, bool yesNo) override;
};

} // namespace exchange
