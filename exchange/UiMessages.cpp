#include "exchange/UiMessages.h"

#include "app/Ui.h"

namespace exchange
{

bool UiMessages::message(Kind kind, const QString& text, bool yesNo)
{
    app::MsgKind box = app::MsgKind::Information;
    switch (kind) {
    case Kind::Warning:
        box = app::MsgKind::Warning;
        break;
    case Kind::Error:
        box = app::MsgKind::Error;
        break;
    case Kind::Information:
        box = app::MsgKind::Information;
        break;
    case Kind::Confirmation:
        box = app::MsgKind::Confirmation;
        break;
    }
    return app::messageDlg(text, box, yesNo ? app::MsgButtons::YesNo : app::MsgButtons::Ok);
}

} // namespace exchange
