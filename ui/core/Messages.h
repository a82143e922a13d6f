#pragma once

#include <QString>

namespace ui
{

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo };

// The program's message boxes. Every box a command shows goes through the
// Messages object the program's top hands down: the real one
// (ui::MessageBoxes) shows QMessageBox, tests record the boxes and answer the
// questions. Nothing here needs a widget.
class Messages
{
public:
    virtual ~Messages() = default;
    // A modal box of the given kind (captions "Warning", "Error", "Information",
    // "Confirm"). Returns true only when the user answered Yes.
    virtual bool message(MsgKind kind, const QString& text, MsgButtons buttons) = 0;
    // The standard error box: the caption, an error icon, one OK.
    virtual void errorBox(const QString& caption, const QString& text) = 0;

    // A box with OK.
    void tell(MsgKind kind, const QString& text) { message(kind, text, MsgButtons::Ok); }
    // A box with Yes and No; true for Yes.
    bool ask(MsgKind kind, const QString& text) { return message(kind, text, MsgButtons::YesNo); }
    // The standard error box for a failure's message: under the application
    // title, the text as errorBoxText() makes it.
    void showError(const QString& message);
};

// The caption of a kind: "Warning", "Error", "Information", "Confirm".
QString kindCaption(MsgKind kind);

// The text of the standard error box: the message with a full stop appended
// unless it already ends in a character whose code is at or below ".".
QString errorBoxText(const QString& message);

// The application title: the program file's name without its folder, cut
// before its first dot, the first character kept and the rest lower-cased
// ("/opt/x/ABC.DEF" -> "Abc").
QString applicationTitle(const QString& programFile);
// The title of the running program: a fact of the process, set once at
// start-up; it is Qt's application name (until set, the executable's name).
QString applicationTitle();
void setApplicationTitle(const QString& title);

} // namespace ui
