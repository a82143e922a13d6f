#include "ui/CyrillicKeys.h"

#include <QKeyEvent>

namespace ui
{

namespace
{

// The Russian layout's characters by key code, from 24 on: without and with
// Shift; a blank where the key is not one of its letter keys.
constexpr quint32 firstKeyCode = 24;
// Index i holds the character for key code 24 + i; a blank marks a key that carries no letter of
// the layout.
constexpr char16_t russianLower[] = u"йцукенгшщзхъ  фывапролджэё  ячсмитьбю.";
constexpr char16_t russianUpper[] = u"ЙЦУКЕНГШЩЗХЪ  ФЫВАПРОЛДЖЭЁ  ЯЧСМИТЬБЮ,";
static_assert(sizeof(russianLower) == sizeof(russianUpper), "one character per key and level");
// The count leaves out the terminating null: 38 keys, so codes 24 to 61 are covered.
constexpr quint32 keyCount = sizeof(russianLower) / sizeof(char16_t) - 1;
// The / key: its full stop and comma do not follow Caps Lock.
constexpr quint32 slashKeyCode = 61;

// The US layout's letters by key code, from 24 on.
constexpr char latinLetters[] = "qwertyuiop"
                                "    "
                                "asdfghjkl"
                                "     "
                                "zxcvbnm";

// X key state bits: Caps Lock, and the layout group in bits 13 and 14.
constexpr quint32 lockMask = 0x2;
// The group is the two bits from 13 up, a value from 0 to 3.
constexpr int groupShift = 13;

// Only a single character counts, so an input method's multi-character commit never reveals a
// script.
bool isLetterOf(const QString& text, QChar::Script script)
{
    return text.size() == 1 && text.at(0).isLetter() && text.at(0).script() == script;
}

} // namespace

QChar russianLayoutChar(quint32 keyCode, bool shift, bool capsLock)
{
    if (keyCode < firstKeyCode || keyCode >= firstKeyCode + keyCount)
        return QChar();
    const quint32 i = keyCode - firstKeyCode;
    if (russianLower[i] == u' ')
        return QChar();
    // The / key follows Shift alone; every other key follows Shift XOR Caps Lock, so Shift with
    // Caps Lock on gives lower case.
    const bool upper = keyCode == slashKeyCode ? shift : shift != capsLock;
    return QChar(upper ? russianUpper[i] : russianLower[i]);
}

quint32 latinLetterKeyCode(QChar letter)
{
    // Upper case maps to the same key; anything outside a to z is rejected before the search, so
    // blanks can never match.
    const char16_t c = letter.toLower().unicode();
    if (c < u'a' || c > u'z')
        return 0;
    for (quint32 i = 0; latinLetters[i]; ++i)
        if (latinLetters[i] == c)
            return firstKeyCode + i;
    return 0;
}

TypedKey typedKey(const QKeyEvent& event, const QString& platform)
{
    TypedKey key;
    key.text = event.text();
    key.shift = event.modifiers() & Qt::ShiftModifier;
    // A keypad key counts as a shortcut, so keypad input is never replaced.
    key.shortcut =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier);
    const bool x11 = platform == QLatin1String("xcb");
    if (x11 || platform == QLatin1String("wayland"))
        key.keyCode = event.nativeScanCode();
    if (x11) {
        key.layoutGroup = int((event.nativeModifiers() >> groupShift) & 0x3);
        key.capsLock = event.nativeModifiers() & lockMask;
    } else if (key.text.size() == 1 && key.text.at(0).isLetter()) {
        // The letter's case tells whether Caps Lock turned it.
        key.capsLock = key.text.at(0).isUpper() != key.shift;
    }
    return key;
}

void RussianStandIn::reset(int layoutGroup)
{
    m_active = true;
    m_group = layoutGroup;
    // Forgetting the script lets the first letter after the focus set the new reference.
    m_script = Script::Unknown;
}

void RussianStandIn::resume(int layoutGroup)
{
    // Only the reference group moves; the active flag and script are kept, so a switch made in
    // another window is not counted as a change.
    if (layoutGroup >= 0)
        m_group = layoutGroup;
}

void RussianStandIn::layoutIs(int layoutGroup)
{
    observe(layoutGroup, QString());
}

bool RussianStandIn::active() const
{
    return m_active;
}

void RussianStandIn::observe(int layoutGroup, const QString& text)
{
    // An unknown group (-1) is never compared; the first known group is only recorded.
    if (layoutGroup >= 0) {
        if (m_group >= 0 && layoutGroup != m_group)
            m_active = false;
        m_group = layoutGroup;
    }
    Script script = Script::Unknown;
    if (isLetterOf(text, QChar::Script_Latin))
        script = Script::Latin;
    else if (isLetterOf(text, QChar::Script_Cyrillic))
        script = Script::Cyrillic;
    // Only Latin and Cyrillic letters count; digits and punctuation leave the script alone. The
    // script observed is what the active layout typed, not the replacement returned.
    if (script != Script::Unknown) {
        if (m_script != Script::Unknown && script != m_script)
            m_active = false;
        m_script = script;
    }
}

QString RussianStandIn::type(const TypedKey& key)
{
    // Observing first means the key that reveals a switch is already typed as the new layout types
    // it.
    observe(key.layoutGroup, key.text);
    if (!m_active || key.shortcut || key.text.size() != 1 || !key.text.at(0).isPrint() ||
        key.text.at(0).script() == QChar::Script_Cyrillic)
        return key.text;
    // Without a key code only Latin letters find a key; punctuation gives 0, the lookup returns
    // null and the text stays as typed.
    const quint32 code = key.keyCode ? key.keyCode : latinLetterKeyCode(key.text.at(0));
    const QChar russian = russianLayoutChar(code, key.shift, key.capsLock);
    return russian.isNull() ? key.text : QString(russian);
}

QString RussianStandIn::commit(const QString& text)
{
    observe(-1, text);
    if (!m_active || text.size() != 1)
        return text;
    const QChar letter = text.at(0);
    // A commit carries no key state, so the letter's own case stands in for Shift with Caps Lock
    // off, which keeps the case.
    const QChar russian = russianLayoutChar(latinLetterKeyCode(letter), letter.isUpper(), false);
    return russian.isNull() ? text : QString(russian);
}

} // namespace ui
