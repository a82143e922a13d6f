// The completing search box as the user drives it: key presses and releases,
// focus by keyboard and mouse, over values handed to it the way the windows do.
#include "ui/CyrillicKeys.h"
#include "ui/IncrementalSearch.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using ui::IncrementalSearch;

// Registers ui::TypedKey as a metatype so that lists of it can be stored in QVariant, which the
// QList<ui::TypedKey> column in standIn_data and its QFETCH need.
Q_DECLARE_METATYPE(ui::TypedKey)

namespace
{

// Values each Window hands to its box, so rows 0 to 3 are these four in order. "Варфарин" and
// "варфарин-2" differ in the case of their first letter, which lets the completion rows check that
// matching ignores case and that the earliest matching row wins.
const QStringList medicines = {"Амиодарон", "Варфарин", "варфарин-2", "Верапамил"};

// Qt codes a letter key by its upper-case letter and other character keys by their character.
int keyCodeFor(QChar c)
{
    // For example 'ф' and 'Ф' both give the code of 'Ф', and '{' gives its own code, because
    // toUpper leaves characters without case unchanged.
    return c.toUpper().unicode();
}

bool needsShift(QChar c)
{
    // Upper-case letters of any script count as shifted, as do the listed punctuation marks. A
    // character not listed, such as '@', is sent without Shift.
    return c.isUpper() || QStringLiteral("{}:\"<>~?").contains(c);
}

// One key typed: press and release, with the text the active layout gives.
void typeKey(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The release is sent as well as the press: the tests below expect a character key's release,
    // not its press, to start the delayed search.
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key(key), text, modifiers);
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key(key), text, modifiers);
}

// Types text key by key, as a keyboard whose layout gives these characters would
// (Shift held for capitals and shifted punctuation).
void typeText(QWidget* w, const QString& text)
{
    // Each character becomes one press and release with that character as its text. No native scan
    // code or modifiers are sent, so the box sees these keys without key codes.
    for (QChar c : text)
        typeKey(w, keyCodeFor(c), QString(c), needsShift(c) ? Qt::ShiftModifier : Qt::NoModifier);
}

// A window with a box before the search box, the way the windows place it.
struct Window {
    // Owns the three child widgets through Qt parenting; the raw pointers below stay valid for as
    // long as top lives.
    QWidget top;
    // Gives the focus somewhere to go before the box, so that Tab, Alt+S and setFocus calls can
    // move it back into the box.
    QLineEdit* before;
    QLabel* label;
    // Gets its values before the window is shown, so every test starts with the four medicines
    // loaded.
    IncrementalSearch* box;

    Window()
    {
        auto* layout = new QVBoxLayout(&top);
        before = new QLineEdit(&top);
        // The "&" makes Alt+S a mnemonic. With the box set as the label's buddy, that shortcut
        // moves the focus to the box with ShortcutFocusReason, which the focus test uses.
        label = new QLabel(QStringLiteral("&Search"), &top);
        box = new IncrementalSearch(&top);
        label->setBuddy(box);
        layout->addWidget(before);
        layout->addWidget(label);
        layout->addWidget(box);
        box->setValues(medicines);
        top.show();
        // Activation is asynchronous: TestSearch::window() waits for it before giving the focus to
        // the box.
        top.activateWindow();
    }
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    void completion_data();
    void completion();
    void editingAfterCompletionStartsNoSearch_data();
    void editingAfterCompletionStartsNoSearch();
    void keysThatStartASearch_data();
    void keysThatStartASearch();
    void oneSearchAfterABurstOfKeys();
    void emptyTextMakesFirstRowCurrent();
    void pendingSearchRunsBeforeLeaving();
    void russianLayoutKeys_data();
    void russianLayoutKeys();
    void typedKeys_data();
    void typedKeys();
    void standIn_data();
    void standIn();
    void latinKeysTypeCyrillic_data();
    void latinKeysTypeCyrillic();
    void standsInAgainAtEachFocus();
    void keypadAndInputMethodCommits();
    void shortcutsAndPasteUnchanged();
    void focus_data();
    void focus();
    void menusAndOtherWindowsDoNotLeave();
    void manyValues();
    void sameAsSearchingEveryRow();

private:
    // Each call builds a fresh window with a short search delay and the focus in the box.
    std::unique_ptr<Window> window();
};

// If activation times out, the test only warns and goes on, so a focus check later on reports the
// failure.
std::unique_ptr<Window> TestSearch::window()
{
    auto w = std::make_unique<Window>();
    if (!QTest::qWaitForWindowActive(&w->top))
        qWarning("window not active");
    // At 10 ms the QTRY_ macros, which poll for several seconds, see the delayed search finish
    // quickly. Tests that need to catch the box before its search raise the delay again.
    w->box->setSearchDelay(10);
    // Called after activation so that the focus lands in the active window and the box starts with
    // its entered state set.
    w->box->setFocus();
    return w;
}

// Each row gives what is typed over an all-selected box and what should follow: the text, the
// cursor position, the selected completed rest and the current row.
void TestSearch::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("row");

    // Every row starts with "Верапамил" (the last row) current.
    QTest::newRow("upper case typed") << "ВАР"
                                      << "Варфарин" << 3 << "фарин" << 1;
    QTest::newRow("lower case typed") << "вар"
                                      << "Варфарин" << 3 << "фарин" << 1;
    // "в" begins rows 1, 2 and 3. The box completes to row 1, the first in row order, even though
    // row 3 is current when typing starts.
    QTest::newRow("first in row order, not the current row") << "в"
                                                             << "Варфарин" << 1 << "арфарин" << 1;
    // "варфарин" alone would stop at row 1, but the hyphen is only matched by row 2. The cursor
    // ends after the 9 typed characters and "2" is left selected.
    QTest::newRow("longer prefix reaches a later row") << "ВаРфАрИн-"
                                                       << "варфарин-2" << 9 << "2" << 2;
    QTest::newRow("whole value") << "амиодарон"
                                 << "Амиодарон" << 9 << "" << 0;
    // With no match the text stays as typed, nothing is selected and row 3 stays current.
    QTest::newRow("no value begins with it") << "вит"
                                             << "вит" << 3 << "" << 3;
    QTest::newRow("part inside a value") << "фарин"
                                         << "фарин" << 5 << "" << 3;
}

// Every row starts from the same state: "верап" completes to row 3, then Ctrl+A selects everything
// so the typed text replaces it.
void TestSearch::completion()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, selected);
    QFETCH(int, row);

    auto w = window();
    IncrementalSearch* box = w->box;
    typeText(box, QStringLiteral("верап"));
    QTRY_COMPARE(box->currentRow(), 3);
    QCOMPARE(box->text(), QStringLiteral("Верапамил"));

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(box, typed);
    // The wait ends when a search for the final text has run. The checks that follow see the box
    // after that search, whether or not it completed anything.
    QTRY_COMPARE(box->lastSearchText(), text);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->cursorPosition(), cursor);
    QCOMPARE(box->selectedText(), selected);
    QCOMPARE(box->currentRow(), row);

    // Typing on replaces the selected rest and completes again.
    if (text == QStringLiteral("Варфарин") && cursor == 3) {
        QSignalSpy rows(box, &IncrementalSearch::currentRowChanged);
        typeText(box, QStringLiteral("ф"));
        QCOMPARE(box->text(), QStringLiteral("Варф"));
        QTRY_COMPARE(rows.count(), 1);
        QCOMPARE(box->text(), QStringLiteral("Варфарин"));
        QCOMPARE(box->cursorPosition(), 4);
        QCOMPARE(box->selectedText(), QStringLiteral("арин"));
    }
}

// Both keys delete the selected completed rest and so bring the text back to what was typed.
void TestSearch::editingAfterCompletionStartsNoSearch_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("backspace") << int(Qt::Key_Backspace);
    QTest::newRow("delete") << int(Qt::Key_Delete);
}

// Deleting the completion must not trigger a new search. Otherwise "Вар" would at once complete to
// "Варфарин" again and the user could never remove the completed rest.
void TestSearch::editingAfterCompletionStartsNoSearch()
{
    QFETCH(int, key);
    auto w = window();
    IncrementalSearch* box = w->box;
    typeText(box, QStringLiteral("вар"));
    QTRY_COMPARE(box->text(), QStringLiteral("Варфарин"));

    QSignalSpy rows(box, &IncrementalSearch::currentRowChanged);
    QTest::keyClick(box, Qt::Key(key));
    QCOMPARE(box->text(), QStringLiteral("Вар"));
    QVERIFY(!box->searchPending());
    QCOMPARE(rows.count(), 0);
    // The last search text stays the completed value, not the shortened text, and the current row
    // stays where it was.
    QCOMPARE(box->lastSearchText(), QStringLiteral("Варфарин"));
    QCOMPARE(box->text(), QStringLiteral("Вар"));
}

// Each row is one key event and whether its release should start a search. Text-producing keys
// search, including keypad digits and operators. Editing, navigation, Return, Enter, Escape,
// function keys and bare modifiers do not.
void TestSearch::keysThatStartASearch_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("searches");

    QTest::newRow("letter") << int(Qt::Key_A) << "a" << 0 << true;
    QTest::newRow("russian letter") << 0x0416 << "ж" << 0 << true;
    QTest::newRow("digit") << int(Qt::Key_5) << "5" << 0 << true;
    QTest::newRow("punctuation") << int(Qt::Key_Minus) << "-" << 0 << true;
    QTest::newRow("space") << int(Qt::Key_Space) << " " << 0 << true;
    QTest::newRow("keypad digit") << int(Qt::Key_1) << "1" << int(Qt::KeypadModifier) << true;
    QTest::newRow("keypad operator") << int(Qt::Key_Plus) << "+" << int(Qt::KeypadModifier) << true;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << 0 << false;
    QTest::newRow("left") << int(Qt::Key_Left) << "" << 0 << false;
    QTest::newRow("home") << int(Qt::Key_Home) << "" << 0 << false;
    QTest::newRow("keypad left") << int(Qt::Key_Left) << "" << int(Qt::KeypadModifier) << false;
    QTest::newRow("return") << int(Qt::Key_Return) << "\r" << 0 << false;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "\r" << int(Qt::KeypadModifier) << false;
    QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b" << 0 << false;
    QTest::newRow("function key") << int(Qt::Key_F2) << "" << 0 << false;
    QTest::newRow("shift") << int(Qt::Key_Shift) << "" << 0 << false;
    QTest::newRow("control") << int(Qt::Key_Control) << "" << 0 << false;
}

// Cyrillic input is switched off so that Latin key texts reach the box unchanged.
void TestSearch::keysThatStartASearch()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(int, modifiers);
    QFETCH(bool, searches);

    auto w = window();
    IncrementalSearch* box = w->box;
    box->setCyrillicInput(false);
    // Set by the program: differs from the last search without having started one.
    box->setText(QStringLiteral("вар"));
    // setText leaves the cursor at the end, so a character key appends to "вар" and Backspace
    // removes its last letter. The last search text is still empty at this point.
    typeKey(box, key, keyText, Qt::KeyboardModifiers(modifiers));
    // Taken right after the key, before any search can complete it, so that the search branch
    // checks the search ran on exactly this text.
    const QString afterKey = box->text();
    if (searches) {
        QTRY_COMPARE(box->lastSearchText(), afterKey);
    } else {
        // A non-searching key leaves nothing scheduled and the last search text empty, even though
        // the text already differs from it.
        QVERIFY(!box->searchPending());
        QCOMPARE(box->lastSearchText(), QString());
        QCOMPARE(box->text(), afterKey);
    }
}

// A delay of 300 ms lets three quick keys, the last one released as an auto-repeat, all arrive
// inside one delay.
void TestSearch::oneSearchAfterABurstOfKeys()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    box->setSearchDelay(300);
    QSignalSpy rows(box, &IncrementalSearch::currentRowChanged);

    typeText(box, QStringLiteral("ве"));
    // Auto-repeat releases count like releases.
    QTest::sendKeyEvent(QTest::Press, box, Qt::Key(0x0420), QStringLiteral("р"), Qt::NoModifier);
    // The final argument marks this release as auto-repeated. Its press was sent just before with
    // sendKeyEvent.
    QTest::simulateEvent(box, false, 0x0420, Qt::NoModifier, QStringLiteral("р"), true);
    // Before the delay runs out no row has changed, the text is raw and lowercase, and no search
    // has run.
    QCOMPARE(rows.count(), 0);
    QCOMPARE(box->text(), QStringLiteral("вер"));
    QCOMPARE(box->lastSearchText(), QString());

    // Exactly one search runs after the burst. It reports row 3 and completes to "Верапамил". The
    // count is checked again after searchPending clears, to show no second search follows.
    QTRY_COMPARE(rows.count(), 1);
    QCOMPARE(rows.at(0).at(0).toInt(), 3);
    QCOMPARE(box->text(), QStringLiteral("Верапамил"));
    QVERIFY(!box->searchPending());
    QCOMPARE(rows.count(), 1);
}

// The first part shows that a search of an empty text makes row 0 current. The second part shows
// that setValues resets the current row without touching the text.
void TestSearch::emptyTextMakesFirstRowCurrent()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    typeText(box, QStringLiteral("ве"));
    QTRY_COMPARE(box->currentRow(), 3);

    // Cutting the whole text: the release of X is a letter key.
    QSignalSpy rows(box, &IncrementalSearch::currentRowChanged);
    // Ctrl+A then Ctrl+X cut the whole text. The X key's release then counts as a character key
    // and schedules the search of the empty text.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), QString());
    QTRY_COMPARE(rows.count(), 1);
    QCOMPARE(rows.at(0).at(0).toInt(), 0);
    QCOMPARE(box->currentRow(), 0);
    QCOMPARE(box->text(), QString());
    // The empty text differs from the previous search, "Верапамил", so the search runs and its
    // text is then recorded as the empty string.
    QCOMPARE(box->lastSearchText(), QString());

    // New values make their first row current, the text stays.
    box->setText(QStringLiteral("вар"));
    // With no values there is no row to make current, so the current row becomes -1.
    box->setValues(QStringList());
    QCOMPARE(box->currentRow(), -1);
    // The text "вар" is not searched here: row 0 becomes current only because the values are new.
    box->setValues(medicines);
    QCOMPARE(box->currentRow(), 0);
    QCOMPARE(box->text(), QStringLiteral("вар"));
}

// With a 300 ms delay the Tab arrives while the search for "вар" is still pending. The handler
// connected to left records the text at the moment the signal fires.
void TestSearch::pendingSearchRunsBeforeLeaving()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    box->setSearchDelay(300);
    QString textWhenLeft;
    connect(box, &IncrementalSearch::left, box, [&] { textWhenLeft = box->text(); });

    typeText(box, QStringLiteral("вар"));
    QCOMPARE(box->text(), QStringLiteral("вар"));
    // Tab moves the focus to the next widget in the window. The box runs its pending search first,
    // so left already sees the completed text.
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(!box->hasFocus());
    QCOMPARE(textWhenLeft, QStringLiteral("Варфарин"));
    QCOMPARE(box->lastSearchText(), QStringLiteral("Варфарин"));

    // A text the program puts in after leaving is not changed by a search.
    box->setText(QStringLiteral("вер"));
    QVERIFY(!box->searchPending());
    QCOMPARE(box->text(), QStringLiteral("вер"));
}

// Each row lists XKB key codes and the Shift and Caps Lock states, and gives the string that
// russianLayoutChar yields over them. Keys with no Russian character give a null character and are
// skipped.
void TestSearch::russianLayoutKeys_data()
{
    QTest::addColumn<QList<int>>("keyCodes");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<QString>("typed");

    // The keys of the US layout's qwertyuiop[], asdfghjkl;'`, zxcvbnm,./ by their XKB key codes.
    QList<int> keys;
    // The three loops gather 12, 12 and 10 codes, so each expected string has 34 characters, one
    // per key in the same order.
    for (int code = 24; code <= 35; ++code)
        keys << code;
    for (int code = 38; code <= 49; ++code)
        keys << code;
    for (int code = 52; code <= 61; ++code)
        keys << code;
    QTest::newRow("letter keys") << keys << false << false << "йцукенгшщзхъфывапролджэёячсмитьбю.";
    // Shift makes the letters capitals and turns the last key's full stop into a comma.
    QTest::newRow("with shift") << keys << true << false << "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЁЯЧСМИТЬБЮ,";
    // Caps Lock capitalises only the letters, so the last key still gives a full stop.
    QTest::newRow("caps lock") << keys << false << true << "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЁЯЧСМИТЬБЮ.";
    // Caps Lock with Shift gives lower-case letters again, while the punctuation follows Shift
    // alone and gives a comma.
    QTest::newRow("caps lock and shift") << keys << true << true << "йцукенгшщзхъфывапролджэёячсмитьбю,";
    // Digits, - =, Return, Control, Shift, \, space, the key left of Z on
    // 105-key keyboards, an unknown key.
    QTest::newRow("other keys") << QList<int>{10, 11, 12, 19, 20, 21, 36, 37, 50, 51, 62, 65, 94, 0, 9, 23}
                                << false << false << "";
}

// What the Russian layout types on a key, by the key's place on the keyboard.
void TestSearch::russianLayoutKeys()
{
    QFETCH(QList<int>, keyCodes);
    QFETCH(bool, shift);
    QFETCH(bool, capsLock);
    QFETCH(QString, typed);
    // Collects the characters in key order. A null result from a key adds nothing, which is how
    // the "other keys" row expects an empty string.
    QString out;
    for (int code : keyCodes) {
        const QChar c = ui::russianLayoutChar(quint32(code), shift, capsLock);
        if (!c.isNull())
            out += c;
    }
    QCOMPARE(out, typed);

    // The US layout's letters are its letter keys.
    QCOMPARE(ui::latinLetterKeyCode(QLatin1Char('q')), 24u);
    QCOMPARE(ui::latinLetterKeyCode(QLatin1Char('F')), 41u);
    QCOMPARE(ui::latinLetterKeyCode(QLatin1Char('l')), 46u);
    QCOMPARE(ui::latinLetterKeyCode(QLatin1Char('z')), 52u);
    QCOMPARE(ui::latinLetterKeyCode(QLatin1Char('M')), 58u);
    for (QChar c : QStringLiteral("[.;1 /а"))
        QCOMPARE(ui::latinLetterKeyCode(c), 0u);
}

// Each row is one key press on a named platform and the TypedKey that typedKey should make of it:
// key code, layout group, Caps Lock, shortcut flag, and the text and Shift state passed through.
void TestSearch::typedKeys_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<uint>("nativeState");
    QTest::addColumn<uint>("keyCode");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<bool>("shortcut");

    // X11 reports the key code as the native scan code and the key state (Shift
    // 0x1, Caps Lock 0x2, layout group in 0x6000) as the native modifiers, as
    // measured on Qt 6.4's xcb.
    QTest::newRow("x11, first layout") << "xcb"
                                       << "f" << 0 << 41u << 0x0u << 41u << 0 << false << false;
    // A native state of 0x2000 is group 1 in the 0x6000 field, so the same key 41 gives "а" there.
    QTest::newRow("x11, second layout") << "xcb"
                                        << "а" << 0 << 41u << 0x2000u << 41u << 1 << false << false;
    // A state of 0x2002 is group 1 with the Caps Lock bit set.
    QTest::newRow("x11, caps lock") << "xcb"
                                    << "[" << 0 << 34u << 0x2002u << 34u << 1 << true << false;
    QTest::newRow("x11, ctrl") << "xcb"
                               << "c" << int(Qt::ControlModifier) << 54u << 0x4u << 54u << 0 << false << true;
    // The keypad modifier counts as a shortcut here, just as Control does in the row above.
    QTest::newRow("x11, keypad") << "xcb"
                                 << "." << int(Qt::KeypadModifier) << 91u << 0x10u << 91u << 0 << false
                                 << true;
    // On Wayland the scan code still gives key code 41, but the layout group is -1 (unknown) even
    // though the native state holds 0x2000.
    QTest::newRow("wayland: key code only") << "wayland"
                                            << "f" << 0 << 41u << 0x2000u << 41u << -1 << false << false;
    // Offscreen gives key code 0 and group -1. Caps Lock is inferred from an upper-case letter
    // typed without Shift, so "F" alone gives true.
    QTest::newRow("offscreen: neither, caps lock from the letter")
        << "offscreen"
        << "F" << 0 << 41u << 0x2002u << 0u << -1 << true << false;
    // With Shift held the same "F" is explained by Shift, so Caps Lock is false.
    QTest::newRow("offscreen, shift")
        << "offscreen"
        << "F" << int(Qt::ShiftModifier) << 0u << 0x0u << 0u << -1 << false << false;
}

void TestSearch::typedKeys()
{
    QFETCH(QString, platform);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(uint, scanCode);
    QFETCH(uint, nativeState);
    QFETCH(uint, keyCode);
    QFETCH(int, group);
    QFETCH(bool, capsLock);
    QFETCH(bool, shortcut);
    // The Qt key is the upper-cased first character of the text, following keyCodeFor's
    // convention. Scan code and native modifiers go in as the row gives them, with the native
    // virtual key left at 0.
    const QKeyEvent event(QEvent::KeyPress, text.toUpper().at(0).unicode(), Qt::KeyboardModifiers(modifiers),
                          scanCode, 0, nativeState, text);
    const ui::TypedKey key = ui::typedKey(event, platform);
    QCOMPARE(key.keyCode, keyCode);
    QCOMPARE(key.layoutGroup, group);
    QCOMPARE(key.capsLock, capsLock);
    QCOMPARE(key.shortcut, shortcut);
    QCOMPARE(key.text, text);
    // Shift is expected straight from the Qt modifiers, whatever the native state says.
    QCOMPARE(key.shift, bool(modifiers & Qt::ShiftModifier));
}

namespace
{

// A key typed on X11: its key code, the layout group and what that layout typed.
ui::TypedKey x11Key(quint32 code, int group, const QString& text, bool shift = false)
{
    // Caps Lock and shortcut keep TypedKey's defaults; rows that need them set the fields
    // afterwards.
    ui::TypedKey key;
    key.keyCode = code;
    key.layoutGroup = group;
    key.text = text;
    key.shift = shift;
    return key;
}

// A key typed where the platform gives neither key code nor layout.
ui::TypedKey bareKey(const QString& text)
{
    // Shift is inferred from a single upper-case character, the way typedKey infers it offscreen.
    // Longer texts never count as shifted.
    ui::TypedKey key;
    key.text = text;
    key.shift = text.size() == 1 && text.at(0).isUpper();
    return key;
}

// Group 0 is a US layout, group 1 a Russian one (setxkbmap -layout us,ru).
// "1.2,3" on the Russian layout: its full stop and comma are on the / key.
const QList<ui::TypedKey> russianNumber = {x11Key(10, 1, "1"), x11Key(61, 1, "."), x11Key(11, 1, "2"),
                                           x11Key(61, 1, ",", true), x11Key(12, 1, "3")};
// "Warfarin" on the US layout.
QList<ui::TypedKey> latinName(int group = 0)
{
    return {x11Key(25, group, "W", true), x11Key(38, group, "a"), x11Key(27, group, "r"),
            x11Key(41, group, "f"),       x11Key(38, group, "a"), x11Key(27, group, "r"),
            x11Key(31, group, "i"),       x11Key(57, group, "n")};
}
// The layout switch key (ISO_Next_Group): its press still carries the old group.
ui::TypedKey switchKey(int group)
{
    return x11Key(66, group, QString());
}

} // namespace

// Each row feeds a sequence of keys into a fresh RussianStandIn and gives the joined output and
// whether it still stands in at the end.
void TestSearch::standIn_data()
{
    QTest::addColumn<QList<ui::TypedKey>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("standsIn");

    QTest::newRow("russian layout: as typed") << russianNumber << "1.2,3" << true;
    QTest::newRow("russian layout: letters as typed")
        << QList<ui::TypedKey>{x11Key(40, 1, "в"), x11Key(60, 1, "ю"), x11Key(34, 1, "Х", true)} << "вюХ"
        << true;
    // On group 0, Latin keys become the Russian layout's characters on the same key: d→в, [→х,
    // .→ю, /→., Shift+/→, and Shift+"→Э. The '@' on Shift+2 has no mapping and stays.
    QTest::newRow("latin layout: the russian layout's letters and full stop")
        << QList<ui::TypedKey>{x11Key(40, 0, "d"),      x11Key(34, 0, "["),       x11Key(60, 0, "."),
                               x11Key(61, 0, "/"),      x11Key(61, 0, "?", true), x11Key(48, 0, "\"", true),
                               x11Key(11, 0, "@", true)}
        << "вхю.,Э@" << true;
    QTest::newRow("latin layout: the russian layout's number keys") << [] {
        QList<ui::TypedKey> keys;
        for (const ui::TypedKey& k : russianNumber)
            keys << x11Key(k.keyCode, 0, k.shift ? "?" : (k.keyCode == 61 ? "/" : k.text), k.shift);
        return keys;
    }() << "1.2,3" << true;
    QTest::newRow("switched to latin: a latin name")
        << QList<ui::TypedKey>{x11Key(38, 1, "ф"), switchKey(1)} + latinName() << "фWarfarin" << false;
    QTest::newRow("switched twice, from latin: a latin name")
        << QList<ui::TypedKey>{switchKey(0), switchKey(1)} + latinName() << "Warfarin" << false;
    QTest::newRow("switched to russian")
        << QList<ui::TypedKey>{x11Key(41, 0, "f"), switchKey(0)} + russianNumber << "а1.2,3" << false;
    // After a switch away from group 1, the US full stop and quote stay as typed instead of
    // becoming "ю" and "Э".
    QTest::newRow("switched to latin: the latin full stop and quote")
        << QList<ui::TypedKey>{switchKey(1), x11Key(60, 0, "."), x11Key(48, 0, "\"", true)} << ".\"" << false;
    QTest::newRow("russian layout: the quote")
        << QList<ui::TypedKey>{x11Key(11, 1, "\"", true)} << "\"" << true;
    // Layouts that are switched by replacing the keymap keep the group: the
    // letters' script tells.
    QTest::newRow("switched by keymap")
        << QList<ui::TypedKey>{x11Key(41, 0, "f"), x11Key(41, 0, "а"), x11Key(41, 0, "f")} << "ааf" << false;
    // Without key codes only letters are mapped (d→в, F→А). Punctuation and digits stay, since
    // their place on the keyboard is unknown.
    QTest::newRow("no key codes: latin letters only")
        << QList<ui::TypedKey>{bareKey("d"), bareKey("F"), bareKey("["),
                               bareKey("."), bareKey(","), bareKey("1")}
        << "вА[.,1" << true;
    // A Cyrillic letter typed without key codes shows the Russian layout is already in use, so the
    // following "W" stays Latin.
    QTest::newRow("no key codes: russian letters switch")
        << QList<ui::TypedKey>{bareKey("в"), bareKey("W")} << "вW" << false;
    QTest::newRow("shortcuts and the keypad") << [] {
        ui::TypedKey ctrl = x11Key(54, 0, "c");
        ctrl.shortcut = true;
        ui::TypedKey keypad = x11Key(91, 0, ".");
        keypad.shortcut = true;
        return QList<ui::TypedKey>{ctrl, keypad};
    }() << "c." << true;
    // Under Caps Lock the mapped letters are capitals: F→А and [→Х.
    QTest::newRow("caps lock") << [] {
        ui::TypedKey f = x11Key(41, 0, "F");
        f.capsLock = true;
        ui::TypedKey bracket = x11Key(34, 0, "[");
        bracket.capsLock = true;
        return QList<ui::TypedKey>{f, bracket};
    }() << "АХ" << true;
}

// The box standing in for the Russian layout, key by key: what it types and
// whether it still stands in afterwards.
void TestSearch::standIn()
{
    QFETCH(QList<ui::TypedKey>, keys);
    QFETCH(QString, typed);
    QFETCH(bool, standsIn);
    ui::RussianStandIn standIn;
    QString out;
    for (const ui::TypedKey& key : keys)
        out += standIn.type(key);
    QCOMPARE(out, typed);
    QCOMPARE(standIn.active(), standsIn);

    // Gaining the focus again, it stands in again.
    standIn.reset();
    QVERIFY(standIn.active());
    QCOMPARE(standIn.type(x11Key(41, 0, "f")), QStringLiteral("а"));
}

// Rows are keys typed with typeText, the Cyrillic input setting, the text right after typing and
// the text after the search.
void TestSearch::latinKeysTypeCyrillic_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("cyrillicInput");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("completed");

    QTest::newRow("latin keys") << "dfh" << true << "вар"
                                << "Варфарин";
    QTest::newRow("with shift") << "DFH" << true << "ВАР"
                                << "Варфарин";
    // Without key codes (offscreen) a full stop cannot be told from the
    // Russian layout's: punctuation stays.
    QTest::newRow("punctuation stays without key codes") << "f{." << true << "а{."
                                                         << "а{.";
    // Digits sit on the same keys on both layouts and pass unchanged. "в1" begins no value, so it
    // is not completed.
    QTest::newRow("digits stay") << "d1" << true << "в1"
                                 << "в1";
    QTest::newRow("russian layout passes unchanged") << "вер" << true << "вер"
                                                     << "Верапамил";
    // With Cyrillic input off, "dfh" reaches the box as typed and matches no value.
    QTest::newRow("switched off") << "dfh" << false << "dfh"
                                  << "dfh";
}

void TestSearch::latinKeysTypeCyrillic()
{
    QFETCH(QString, keys);
    QFETCH(bool, cyrillicInput);
    QFETCH(QString, typed);
    QFETCH(QString, completed);

    auto w = window();
    IncrementalSearch* box = w->box;
    // A 5 s delay keeps the search from running before the text is checked and undone.
    box->setSearchDelay(5000);
    box->setCyrillicInput(cyrillicInput);
    typeText(box, keys);
    QCOMPARE(box->text(), typed);

    // Undo and redo take back and bring back what was typed, as in any box;
    // the release after the redo starts the search.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QString());
    // Shortened just before the redo so that the search scheduled by its release finishes within
    // the QTRY_ wait.
    box->setSearchDelay(10);
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(box->text(), typed);
    QTRY_COMPARE(box->lastSearchText(), completed);
    QCOMPARE(box->text(), completed);
}

// From each focus the box stands in for the Russian layout; once the user
// types on another layout, what is typed stays until the focus comes again.
// Back from another window, the box keeps what the user chose.
void TestSearch::standsInAgainAtEachFocus()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    // A long delay keeps completion from touching the text while the characters typed are
    // compared.
    box->setSearchDelay(5000);
    typeText(box, QStringLiteral("dfh"));
    QCOMPARE(box->text(), QStringLiteral("вар"));
    // The user switched to a Russian layout and back to a Latin one.
    typeText(box, QStringLiteral("ф"));
    typeText(box, QStringLiteral("Warfarin"));
    QCOMPARE(box->text(), QStringLiteral("варфWarfarin"));

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Coming back from another window is not a new entry into the box, so the choice made above
    // stays and "x" stays Latin.
    w->top.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w->top));
    QVERIFY(box->hasFocus());
    typeText(box, QStringLiteral("x"));
    QVERIFY(box->text().endsWith(QLatin1Char('x')));

    w->before->setFocus();
    box->setFocus(Qt::TabFocusReason);
    box->clear();
    typeText(box, QStringLiteral("dfh"));
    QCOMPARE(box->text(), QStringLiteral("вар"));
}

void TestSearch::keypadAndInputMethodCommits()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    box->setSearchDelay(5000);
    // Single-character commits from an input method are mapped like keys (d→в, F→А). The Cyrillic
    // "ж" and the two-character "ab" pass unchanged.
    for (const QString& commit :
         {QStringLiteral("d"), QStringLiteral("F"), QStringLiteral("ж"), QStringLiteral("ab")}) {
        QInputMethodEvent event;
        event.setCommitString(commit);
        QApplication::sendEvent(box, &event);
    }
    // The keypad keeps its characters (its "." is not the "ю" key).
    typeKey(box, Qt::Key_Period, QStringLiteral("."), Qt::KeypadModifier);
    typeKey(box, Qt::Key_Slash, QStringLiteral("/"), Qt::KeypadModifier);
    QCOMPARE(box->text(), QStringLiteral("вАжab./"));
}

void TestSearch::shortcutsAndPasteUnchanged()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    typeText(box, QStringLiteral("dfh"));
    QTRY_COMPARE(box->text(), QStringLiteral("Варфарин"));

    // Control shortcuts reach the line edit unchanged: Ctrl+A selects everything and Ctrl+C copies
    // the completed value.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box->selectedText(), QStringLiteral("Варфарин"));
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Варфарин"));

    // Pasted Latin text stays Latin; the search after it finds nothing.
    QApplication::clipboard()->setText(QStringLiteral("dfh"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("dfh"));
    QTRY_COMPARE(box->lastSearchText(), QStringLiteral("dfh"));
    QCOMPARE(box->text(), QStringLiteral("dfh"));

    // A pasted prefix is completed like a typed one.
    QApplication::clipboard()->setText(QStringLiteral("ВЕРА"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(box->text(), QStringLiteral("Верапамил"));
    QCOMPARE(box->selectedText(), QStringLiteral("памил"));
}

// Every way of arriving by keyboard or program selects the whole text. A mouse click leaves the
// cursor where it was clicked.
void TestSearch::focus_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("allSelected");

    QTest::newRow("tab") << "tab" << int(Qt::TabFocusReason) << true;
    QTest::newRow("backtab") << "backtab" << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("shortcut") << "shortcut" << int(Qt::ShortcutFocusReason) << true;
    QTest::newRow("program") << "program" << int(Qt::OtherFocusReason) << true;
    QTest::newRow("mouse") << "mouse" << int(Qt::MouseFocusReason) << false;
}

void TestSearch::focus()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    QFETCH(bool, allSelected);

    auto w = window();
    IncrementalSearch* box = w->box;
    // Set before the focus moves, so that the selection on entry can be checked against the whole
    // value.
    box->setText(QStringLiteral("Варфарин"));
    QLineEdit* after = nullptr;
    // Backtab needs a widget after the box: one is appended to the layout and focused, so
    // Shift+Tab moves back into the box.
    if (how == "backtab") {
        after = new QLineEdit(&w->top);
        w->top.layout()->addWidget(after);
        after->show();
        after->setFocus();
    } else {
        w->before->setFocus();
    }
    // Spies are attached only after the setup focus changes, so they count just the entry under
    // test and the leaving after it.
    QSignalSpy entered(box, &IncrementalSearch::entered);
    QSignalSpy left(box, &IncrementalSearch::left);

    if (how == "tab")
        QTest::keyClick(w->before, Qt::Key_Tab);
    else if (how == "backtab")
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    else if (how == "shortcut")
        QTest::keyClick(w->before, Qt::Key_S, Qt::AltModifier);
    else if (how == "program")
        box->setFocus();
    else
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));

    QVERIFY(box->hasFocus());
    QCOMPARE(entered.count(), 1);
    // entered carries the focus reason, which the box uses to decide whether to select everything.
    QCOMPARE(entered.at(0).at(0).value<Qt::FocusReason>(), Qt::FocusReason(reason));
    QCOMPARE(box->selectedText(), allSelected ? QStringLiteral("Варфарин") : QString());
    if (!allSelected)
        QCOMPARE(box->cursorPosition(), 0);
    QCOMPARE(left.count(), 0);

    // Moving the focus to a sibling widget emits left once and no second entered.
    w->before->setFocus();
    QCOMPARE(left.count(), 1);
    QCOMPARE(entered.count(), 1);
}

void TestSearch::menusAndOtherWindowsDoNotLeave()
{
    auto w = window();
    IncrementalSearch* box = w->box;
    // A 300 ms delay is used here, with QTRY_COMPARE waiting until the completion is in place
    // before the menu opens.
    box->setSearchDelay(300);
    QSignalSpy entered(box, &IncrementalSearch::entered);
    QSignalSpy left(box, &IncrementalSearch::left);

    typeText(box, QStringLiteral("вар"));
    QTRY_COMPARE(box->text(), QStringLiteral("Варфарин"));
    QCOMPARE(box->selectedText(), QStringLiteral("фарин"));

    // A popup menu takes the keyboard focus for a while. When it closes the box gets the focus
    // back without emitting entered or left, and keeps its selection.
    QMenu menu(&w->top);
    menu.addAction(QStringLiteral("Выход"));
    menu.popup(w->top.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(left.count(), 0);
    QCOMPARE(entered.count(), 0);
    QCOMPARE(box->selectedText(), QStringLiteral("фарин"));

    // Another window coming up does not take the box's focus away for good.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(left.count(), 0);
    w->top.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w->top));
    QVERIFY(box->hasFocus());
    QCOMPARE(left.count(), 0);
}

void TestSearch::manyValues()
{
    QStringList values;
    values.reserve(100000);
    // Fills rows 0 to 99998 with values that do not begin with "щ", so the only match is the one
    // appended last, at row 99999.
    for (int i = 0; i < 99999; ++i)
        values.append(QStringLiteral("Препарат %1").arg(i));
    values.append(QStringLiteral("щавелевая кислота"));

    auto w = window();
    IncrementalSearch* box = w->box;
    box->setValues(values);
    // The typed upper-case prefix is matched without regard to case. The text takes the value's
    // own lower case, with everything after the first three letters selected.
    typeText(box, QStringLiteral("ЩАВ"));
    QTRY_COMPARE(box->currentRow(), 99999);
    QCOMPARE(box->text(), QStringLiteral("щавелевая кислота"));
    QCOMPARE(box->selectedText(), QStringLiteral("елевая кислота"));
}

// The box holds each distinct value once with its first row: over random
// columns and texts it completes to the same value, with the same row
// current, as a search through every row from the first would.
void TestSearch::sameAsSearchingEveryRow()
{
    // The pool mixes case variants, ß against SS, Ё against Е, quotes, backslashes, leading and
    // trailing spaces and the empty string, so that duplicates and tricky case mappings end up in
    // the rows.
    const QStringList pool = {"Варфарин",
                              "варфарин",
                              "ВАРФАРИН",
                              "Варфарин натрия",
                              "Вар",
                              "В",
                              "Ёж",
                              "ёж",
                              "Еж",
                              "Straße",
                              "STRASSE",
                              "strasse",
                              "ß",
                              "Раствор 5%",
                              "Натрия_хлорид",
                              "О'Брайен",
                              "Препарат \"А\"",
                              "Обратная\\черта",
                              "Аспирин ",
                              "Аспирин",
                              " Аспирин",
                              "",
                              "a",
                              "A",
                              "Latin name"};
    auto w = window();
    IncrementalSearch* box = w->box;
    box->setSearchDelay(0);
    const QLocale locale = QLocale::system();
    // Fixed seeds make every run repeat the same rows and texts. Seeds ending in 1 give no rows
    // and seeds ending in 2 give one; for example seed 11 has none and seed 12 has one.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator rng(seed);
        QStringList rows;
        // The other seeds draw up to 199 rows, and duplicates are common since they come from a
        // 25-entry pool.
        const int count = seed % 10 == 1 ? 0 : seed % 10 == 2 ? 1 : int(rng.bounded(200));
        for (int i = 0; i < count; ++i) {
            QString value = pool.at(int(rng.bounded(int(pool.size()))));
            if (rng.bounded(4) == 0)
                value += QString::number(rng.bounded(5));
            rows << value;
        }
        box->setValues(rows);
        QCOMPARE(box->rowCount(), count);
        for (int t = 0; t < 30; ++t) {
            // A beginning of a value in another letter case, or any text.
            QString typed;
            // Two draws in three take a prefix of an actual row, from empty up to the whole value,
            // in upper or lower case. The rest take up to three leading characters of any pool
            // entry, which may match no row.
            if (!rows.isEmpty() && rng.bounded(3)) {
                const QString& of = rows.at(int(rng.bounded(int(rows.size()))));
                typed = of.left(int(rng.bounded(int(of.size()) + 1)));
                typed = rng.bounded(2) ? typed.toUpper() : typed.toLower();
            } else {
                typed = pool.at(int(rng.bounded(int(pool.size())))).left(int(rng.bounded(4)));
            }
            // Every row from the first, as the box once searched.
            int found = -1;
            const QString wanted = locale.toUpper(typed);
            for (int row = 0; row < rows.size() && found < 0; ++row) {
                if (locale.toUpper(rows.at(row)).startsWith(wanted))
                    found = row;
            }

            // An empty text followed by a Space release runs a search of the empty text, so the
            // last search text is empty before this round's current row is set.
            box->setText(QString());
            // Only the release is sent: as in typeKey, it is what starts the search. With a delay
            // of 0 the search runs on the next event loop pass.
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
            QTRY_COMPARE(box->lastSearchText(), QString());
            const int before = count > 0 ? int(rng.bounded(count)) : -1;
            // The starting row is random, and -1 when there are no rows, so the checks can tell a
            // row the search chose from one it left alone.
            box->setCurrentRow(before);
            box->setText(typed);
            // setText alone starts no search; this release makes the box search the new text.
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
            QTRY_VERIFY(!box->searchPending());
            const QString where = QStringLiteral("seed %1, text \"%2\"").arg(seed).arg(typed);
            // An empty typed text equals the last search text, and the box is expected to leave
            // the row set just before unchanged.
            if (typed.isEmpty()) {
                QVERIFY2(box->text().isEmpty(), qPrintable(where));
                QVERIFY2(box->currentRow() == before, qPrintable(where));
            } else if (found >= 0) {
                const QString& value = rows.at(found);
                // Case mapping can change length, so the typed text may be longer than the value
                // it matches. With typed length 2 and value length 1 the caret is 1 and nothing is
                // selected.
                const int caret = qMin(typed.size(), value.size());
                QVERIFY2(box->text() == value, qPrintable(where));
                QVERIFY2(box->currentRow() == found, qPrintable(where));
                QVERIFY2(box->cursorPosition() == caret, qPrintable(where));
                QVERIFY2(box->selectedText() == value.mid(caret), qPrintable(where));
            } else {
                QVERIFY2(box->text() == typed, qPrintable(where));
                QVERIFY2(box->currentRow() == before, qPrintable(where));
            }
        }
    }
}

// Creates the QApplication the widgets need and runs every private slot of TestSearch, with each
// _data slot feeding its test.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
