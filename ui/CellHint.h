#pragma once

#include <QPersistentModelIndex>
#include <QPolygonF>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <optional>

class QAbstractItemView;

namespace ui
{

// The hint of a cut text: when the mouse rests on a line or a cell of an item
// view whose text is not shown whole, the whole text comes up in a hint
// window (CellHintWindow); a text shown whole gets none. From the keyboard,
// F2 shows the hint of the current line or cell (when its text is cut), and
// F2 again or Esc closes it. A view whose item delegate is not a
// CellTextDelegate gets one. Installs itself on the view and its viewport and
// lives as long as the view.
void installCellHint(QAbstractItemView* view);

// The key that shows the whole text of the current line or cell.
constexpr Qt::Key cellHintKey = Qt::Key_F2;

// The hint window of a cut cell: the cell's whole text in the cell's font on
// the tooltip colours, wrapped at word boundaries, at least as wide as the
// cell and never wider or taller than the screen: a text longer than the room
// scrolls inside it (scroll bar, mouse wheel, Page Up and Page Down).
//
// It starts at the cell's left edge just below the mouse pointer (below the
// cell when shown from the keyboard), or ends just above the cell where there
// is more room there; it never covers the pointer. It stays up while the
// mouse is on the cell, on the hint, or on the way from one to the other:
// anywhere in the smallest convex area that holds both (so a straight move
// from the cell into the hint never leaves it, however fast or slow, and a
// rest on another line on the way raises no other hint), so that the mouse
// can be moved into the hint to scroll it. It closes when the mouse goes
// anywhere else; after a few seconds, unless the mouse is then on the hint
// or on the way to it (one shown from the keyboard has no time); at Esc, which
// does nothing else, and at any other key but Page Up and Page Down, which
// scroll a text longer than the hint, and the modifier keys; at a click or a
// wheel turn elsewhere; and when the view scrolls or hides.
class CellHintWindow : public QTextEdit
{
    Q_OBJECT
public:
    explicit CellHintWindow(QAbstractItemView* view);

    // Shows the whole text of a cell. cell: the part of the cell in view and
    // pointer: the mouse pointer, both in global coordinates; without a
    // pointer (from the keyboard) the hint has no time.
    void showFor(const QModelIndex& index, const QString& text, const QFont& font, const QRect& cell,
                 const std::optional<QPoint>& pointer);
    // The cell shown, its whole text.
    QModelIndex cell() const;
    QString text() const;
    // Whether the hint stays up with the mouse pointer at a global point:
    // on the cell, on the hint, or on the way between them.
    bool keepsOpenAt(const QPoint& global) const;
    // Whether it was shown from the keyboard.
    bool fromKeyboard() const;

    // How long the hint stays up without the mouse on it (5 s), from its
    // next showing.
    int timeout() const;
    void setTimeout(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void timeUp();

    QAbstractItemView* m_view;
    QPersistentModelIndex m_index;
    // The cell, global; and the smallest convex area that holds the cell and
    // the hint.
    QRect m_cell;
    QPolygonF m_way;
    bool m_fromKeyboard = false;
    QTimer m_timer;
    int m_timeout = 5000;
};

// The hint window of a view while it shows, nullptr otherwise.
CellHintWindow* shownCellHint(const QAbstractItemView* view);

} // namespace ui
