#pragma once

#include <QChar>
#include <QString>

class QKeyEvent;

namespace ui
{

// Russian letters without a layout switch.
//
// Keys are told apart by where they sit on the keyboard, not by what they
// type: by their XKB key codes (the evdev code + 8), which X11 and Wayland
// report as a key event's native scan code. A-row from the left: 24 (Q) to 35
// (]); home row: 38 (A) to 48 ('); bottom row: 52 (Z) to 61 (/); 49 is the
// key left of 1.

// What the Russian (ЙЦУКЕН) layout types on a key that carries one of its
// letters (the 26 letter keys of the US layout and [ ] ; ' , . `), the letter
// in upper case when exactly one of Shift and Caps Lock is on; on the key
// with / it types its full stop, and a comma with Shift. Null for any other
// key: digits, other punctuation, the space bar and the rest stay as the
// active layout types them.
QChar russianLayoutChar(quint32 keyCode, bool shift, bool capsLock);

// The key code of the US layout's key for a Latin letter (a-z, A-Z); 0 for
// any other character.
quint32 latinLetterKeyCode(QChar letter);

// What a key press tells about the key and the layout it was typed on.
struct TypedKey {
    // The key's place on the keyboard; 0 when the platform does not say.
    quint32 keyCode = 0;
    // The layout (XKB group) active for the key; -1 when the platform does not say.
    int layoutGroup = -1;
    // What the active layout typed.
    QString text;
    bool shift = false;
    bool capsLock = false;
    // Ctrl, Alt or Meta held, or a keypad key: never a letter to type.
    bool shortcut = false;
};

// A key press as the platform (QGuiApplication::platformName()) reports it:
// on "xcb" and "wayland" the native scan code is the key code; on "xcb" the
// native modifiers are the X key state, with Caps Lock and the layout group.
// Elsewhere (offscreen, for one) neither is known.
TypedKey typedKey(const QKeyEvent& event, const QString& platform);

// The search box standing in for the Russian layout, which the Windows
// program loaded each time the box gained the focus.
//
// From the focus on, the box stands in for the Russian layout: a key that
// carries a Russian letter types that letter, and the / key the full stop
// and comma, whatever the active layout (russianLayoutChar). What a Cyrillic
// layout types, digits, other punctuation, shortcuts and keypad keys stay as
// typed. Without key codes only Latin letters are read as their keys on the
// US layout; punctuation then stays as typed, since a Russian layout's full
// stop cannot be told from a Latin one.
//
// Once the user switches the layout (the layout group changes, as the
// window system reports it or as the keys carry it, or the letter keys start
// typing another script), the box stops standing in and everything is typed
// as the chosen layout types it, a Latin name too, until the box gains the
// focus again.
class RussianStandIn
{
public:
    // The box gained the focus: stand in again. layoutGroup: the layout
    // active now (-1 when unknown).
    void reset(int layoutGroup = -1);
    // The box is back from another window: the layout active now is the one
    // the user has, whatever was switched meanwhile; the stand-in goes on as
    // it was.
    void resume(int layoutGroup);
    // The window system reports the active layout while the box has the
    // focus: a change ends the stand-in.
    void layoutIs(int layoutGroup);
    bool active() const;

    // The text a key press types in the box.
    QString type(const TypedKey& key);
    // The text an input method commits (one character for a key typed).
    QString commit(const QString& text);

private:
    enum class Script { Unknown, Latin, Cyrillic };
    // Follows the layout the user chooses: a change ends the stand-in.
    void observe(int layoutGroup, const QString& text);

    bool m_active = true;
    int m_group = -1;
    Script m_script = Script::Unknown;
};

} // namespace ui
