/*
 * Maps each exchange message kind to the program's own box kind and shows it through
 * ui::messageDlg, with Yes and No only when a question is asked.
 */
#include "exchange/UiMessages.h"

#include "ui/Ui.h"

namespace exchange
{

bool UiMessages::message(Kind kind, const QString& text, bool yesNo)
{
    // Information is the starting value, so a kind outside the four cases still shows a box.
    ui::MsgKind box = ui::MsgKind::Information;
    switch (kind) {
    case Kind::Warning:
        box = ui::MsgKind::Warning;
        break;
    case Kind::Error:
        box = ui::MsgKind::Error;
        break;
    case Kind::Information:
        box = ui::MsgKind::Information;
        break;
    case Kind::Confirmation:
        box = ui::MsgKind::Confirmation;
        break;
    }
    return ui::messageDlg(text, box, yesNo ? ui::MsgButtons::YesNo : ui::MsgButtons::Ok);
}

} // namespace exchange
