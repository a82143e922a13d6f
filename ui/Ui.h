#pragma once

#include <QFont>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace ui
{

// The message boxes of the program. Every box goes through one MessageSink:
// the real one shows QMessageBox, tests put a recording one in its place.
enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo };

class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // A modal box of the given kind (captions "Warning", "Error", "Information",
    // "Confirm"). Returns true only when the user answered Yes.
    virtual bool message(MsgKind kind, const QString& text, MsgButtons buttons) = 0;
    // The standard error box: caption = application title, error icon, one OK.
    virtual void errorBox(const QString& caption, const QString& text) = 0;
};

// The sink in use; the real QMessageBox one unless replaced.
MessageSink& messages();
// Puts a sink in place (nullptr: back to the real one). The caller keeps ownership.
void setMessageSink(MessageSink* sink);

// Shorthands.
bool messageDlg(const QString& text, MsgKind kind, MsgButtons buttons);
inline void warning(const QString& text)
{
    messageDlg(text, MsgKind::Warning, MsgButtons::Ok);
}
inline bool askWarning(const QString& text)
{
    return messageDlg(text, MsgKind::Warning, MsgButtons::YesNo);
}

// The caption of a kind: "Warning", "Error", "Information", "Confirm".
QString kindCaption(MsgKind kind);

// The text of the standard error box: the message with a full stop appended
// unless it already ends in a character whose code is at or below ".".
QString errorBoxText(const QString& message);

// The application title: the program file's name without its folder, cut
// before its first dot, the first character kept and the rest lower-cased
// ("/opt/x/ABC.DEF" -> "Abc").
QString applicationTitle(const QString& programFile);
// The title of the running program (set once at start-up, from argv[0] or the
// executable path).
QString applicationTitle();
void setApplicationTitle(const QString& title);

// Shows the standard error box for an exception that a handler did not catch.
void showException(const std::exception& e);
void showErrorText(const QString& message);

// Runs a handler body; any exception it lets through ends it and is shown in
// the standard error box: a store::Failure with its message, any other
// std::exception with its what(). The program goes on. Returns false when it threw.
bool guarded(const std::function<void()>& body);

// The busy mouse pointer while an object of this kind lives.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Window placement: centred on the screen the first time a window is shown
// in a run; shown again, it reappears where it last stood. Call before show().
void placeWindow(QWidget* window);

// The font the windows are laid out for ("MS Sans Serif" 8 pt; fontconfig
// substitutes a Cyrillic sans-serif face of the same size).
QFont dialogFont(int pointSize = 8, bool bold = false);

} // namespace ui
