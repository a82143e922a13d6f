#pragma once

#include "ui/core/Messages.h"

namespace ui
{

// The program's real message boxes: QMessageBox with the kind's caption and
// icon, "OK", or "&Yes" and "&No" with Yes the default and Esc answering No.
class MessageBoxes : public Messages
{
public:
    bool message(MsgKind kind, const QString& text, MsgButtons buttons) override;
    void errorBox(const QString& caption, const QString& text) override;
};

} // namespace ui
