#pragma once

#include "store/DistinctValues.h"
#include "ui/CyrillicKeys.h"

#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <vector>

namespace ui
{

// A one-line box that completes what the user types from a column of values
// (the data behind the box), searching from the first row for the first value
// that begins with the text, without regard to letter case.
//
// The box holds each distinct value once, in the order of its first row, with
// that row (store::DistinctValues): the first row whose value begins with the
// text holds the first occurrence of its value, so the search finds the same
// row and value as a search through every row, over far fewer values.
//
// Used by the main window over the completion data and by the table browser
// over its own result.
//
// Searching: a key release of a typing key (letter, digit, punctuation, keypad
// key, space; never Backspace or Delete) that leaves a text different from the
// last searched one starts the search delay; further such releases restart it.
// When the delay ends the text is searched: an empty text makes the first row
// current; a found value becomes the box's whole text, the caret stays after
// the typed part and the rest is selected; when nothing is found the text stays.
//
// Russian letters without a layout switch: the Windows program loaded the
// Russian keyboard layout each time the box gained the focus, and the user
// could switch away from it. Here the box itself stands in for that layout
// while cyrillicInput() is on (the default), from each time it gains the
// focus (not back from another window or a message box) until the user
// switches the layout while the box has the focus (by a key, the desktop's
// layout indicator or its shortcut: the window system's report of the
// active layout is followed as it changes, see KeyboardLayout.h, and so is
// the layout the keys arrive with): a key that carries a Russian letter types that
// letter, and the / key the Russian full stop and comma, decided by the key
// pressed, not by the character it types (see CyrillicKeys.h). What a
// Cyrillic layout types, digits, other punctuation, keypad keys, keys with
// Ctrl, Alt or Meta (shortcuts such as Ctrl+C, Ctrl+V, Ctrl+A, Ctrl+Z) and
// pasted text pass unchanged; so does everything once the user has switched
// the layout, a Latin name included. The same holds for a single character
// committed by an input method. Nothing outside the box is touched: other
// windows and the system layout keep what the user chose.
//
// Focus: gaining the focus from the keyboard (any reason but a mouse click)
// selects the whole text; a click places the caret. entered() is emitted when
// the box gains the focus, left() when it loses it to another control; the
// focus going to a menu or popup and coming back from it emits neither (a
// menu does not take the focus from the box), and the window losing the
// activation (another window or a message box coming up) does not emit left().
// A search still waiting when the box is left runs at once, before left(), so
// the text the handlers see is the one shown and no later search changes it.
class IncrementalSearch : public QLineEdit
{
    Q_OBJECT
public:
    explicit IncrementalSearch(QWidget* parent = nullptr);

    // The values of the searched column: of every row, in row order, or
    // gathered as distinct values. The first row becomes current
    // (currentRowChanged is emitted). The text and the last search stay.
    void setValues(const QStringList& values);
    void setValues(store::DistinctValues values);
    const store::DistinctValues& values() const;
    // The number of rows of the data behind the box.
    int rowCount() const;

    // The current row of the data behind the box; -1 when there are no rows.
    int currentRow() const;
    // Follows a row made current elsewhere (a grid over the same data); emits
    // nothing. Searches still start at the first row.
    void setCurrentRow(int row);
    // The text of the last search (empty at start).
    QString lastSearchText() const;

    // Wait between the last qualifying key release and the search (200 ms).
    void setSearchDelay(int ms);
    int searchDelay() const;
    // Whether a search waits for its delay to end; none runs while this is false.
    bool searchPending() const { return m_timer.isActive(); }

    // Typing gives Russian letters until the user switches the layout (on by default).
    void setCyrillicInput(bool on);
    bool cyrillicInput() const;

signals:
    // A row became current: by setValues, or by a search that found a row or
    // had an empty text (emitted also when it is the row that was current).
    void currentRowChanged(int row);
    // The box gained the focus (reason as Qt gives it) or lost it.
    void entered(Qt::FocusReason reason);
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void search();
    void makeCurrent(int row);

    store::DistinctValues m_values;
    // The values upper-cased once, for comparing without regard to case: one
    // text, value i from m_upperStart[i] to m_upperStart[i + 1].
    QString m_upper;
    std::vector<qsizetype> m_upperStart{0};
    int m_currentRow = -1;
    QString m_lastSearch;
    QTimer m_timer;
    bool m_cyrillicInput = true;
    RussianStandIn m_standIn;
};

} // namespace ui
