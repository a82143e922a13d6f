#pragma once

#include "ui/core/Messages.h"

namespace ui
{

class Termination;

// The program's real message boxes: QMessageBox with the kind's caption and
// icon, "OK", or "&Yes" and "&No" with Yes the default and Esc answering No.
// Once the program has been asked to end no further box is shown (a
// question counts as answered No).
class MessageBoxes : public Messages
{
public:
    explicit MessageBoxes(const Termination* termination = nullptr) : m_termination(termination) {}

    bool message(MsgKind kind, const QString& text, MsgButtons buttons) override;
    void errorBox(const QString& caption, const QString& text) override;

private:
    bool ending() const;

    const Termination* m_termination;
};

} // namespace ui
