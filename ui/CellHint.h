#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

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
    // The font the hint shows the cell's whole text in: the cell's own.
    virtual QFont hintFont(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// What a cell of a view shows of its text now (empty for a view whose
// delegate is not a CellTextDelegate).
ShownText shownText(const QAbstractItemView* view, const QModelIndex& index);

// The hint of a cut text: when the mouse rests on a line or a cell of an item
// view whose text is not shown whole, the whole text comes up, wrapped, in a
// hint over the cell that starts at the cell's left edge just below the mouse
// pointer (a hint under the pointer would take the mouse from the cell and
// close at once); a text shown whole gets no hint. The hint closes when the
// mouse leaves the cell or after a few seconds.
//
// A view whose item delegate is not a CellTextDelegate gets one. Installs
// itself on the view's viewport and lives as long as the view.
void installCellHint(QAbstractItemView* view);

// The text broken between words (inside a word only where the word alone is
// too wide) into lines no wider than width pixels in font.
QStringList wrapText(const QString& text, const QFont& font, int width);

} // namespace ui
