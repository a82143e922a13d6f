#pragma once

#include <QFont>
#include <QPersistentModelIndex>
#include <QString>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTimer>

class QAbstractItemView;

namespace ui
{

// A text as a line or cell shows it.
struct ShownText {
    // What is drawn: the whole text, or the part that shows with "…" where
    // the text is cut.
    QString text;
    // Where the drawn text starts (lines of a list only).
    int x = 0;
    bool cut = false;
};

// A cell one text line high, its text wrapped at word boundaries (inside a
// word only where the word alone is too wide): the whole text when it is one
// line no wider than width pixels in font; otherwise its first line, ended
// by "…", together no wider than width. A text with a line break never shows
// whole.
ShownText firstLineOf(const QString& text, const QFont& font, int width);

// A line of text that starts at start and is seen between left and right
// (all in pixels along the line): the whole line when it lies between them;
// otherwise the part seen, with "…" at the edge where it is cut (at both when
// the line was scrolled past the left edge and still runs past the right),
// each character at its own place.
ShownText seenPart(const QString& text, const QFont& font, int start, int left, int right);

// An item delegate that knows what it shows of a cell's text. It draws the
// cells; the cell hint asks it whether a text is cut.
//
// As it stands it draws a line of a list or a cell of a table on one line, as
// the standard delegate does, and cuts the text where the visible part of
// the view or the cell ends (seenPart).
class CellTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What the cell drawn with option (its rect in the viewport's
    // coordinates, option.widget the view) shows of its text.
    virtual ShownText shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool textIsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The font the cell's text is drawn in.
    QFont textFont(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// What a cell of a view shows of its text now (empty for a view whose
// delegate is not a CellTextDelegate).
ShownText shownText(const QAbstractItemView* view, const QModelIndex& index);

// The hint of a cut text: when the mouse rests on a line or a cell of an item
// view whose text is not shown whole, the whole text comes up in a hint
// window (CellHintWindow); a text shown whole gets none. A view whose item
// delegate is not a CellTextDelegate gets one. Installs itself on the view's
// viewport and lives as long as the view.
void installCellHint(QAbstractItemView* view);

// The hint window of a cut cell: the cell's whole text in the cell's font on
// the tooltip colours, wrapped at word boundaries, at least as wide as the
// cell and never wider or taller than the screen: a text longer than the room
// scrolls inside it (scroll bar, mouse wheel).
//
// It starts at the cell's left edge just below the mouse pointer, or ends
// just above the cell where there is more room there; it never covers the
// pointer. It stays up while the mouse is on the cell, on the hint, or on the
// way from one to the other, so that the mouse can be moved into the hint to
// scroll it; it closes when the mouse goes anywhere else, after a few seconds
// without the mouse on the hint, at a key press, a click or a wheel turn
// elsewhere, and when the view scrolls or hides.
class CellHintWindow : public QTextEdit
{
    Q_OBJECT
public:
    explicit CellHintWindow(QAbstractItemView* view);

    // Shows the whole text of a cell. cell: the part of the cell in view and
    // pointer: the mouse pointer, both in global coordinates.
    void showFor(const QModelIndex& index, const QString& text, const QFont& font, const QRect& cell,
                 const QPoint& pointer);
    // The cell shown, its whole text.
    QModelIndex cell() const;
    QString text() const;
    // Whether the hint stays up with the mouse pointer at a global point.
    bool keepsOpenAt(const QPoint& global) const;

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
    QAbstractItemView* m_view;
    QPersistentModelIndex m_index;
    // The cell and the stretch between it and the hint, global.
    QRect m_cell;
    QRect m_between;
    QTimer m_timer;
    int m_timeout = 5000;
};

// The hint window of a view while it shows, nullptr otherwise.
CellHintWindow* shownCellHint(const QAbstractItemView* view);

} // namespace ui
