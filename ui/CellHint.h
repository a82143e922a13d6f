#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTextEdit>
#include <QTimer>

class QAbstractItemView;

namespace ui
{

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
