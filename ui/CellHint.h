#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace ui
{

// An item delegate that knows whether it shows a cell's text whole. The cell
// hint asks it; the delegate that draws the cells is the one that can say.
//
// As it stands it draws as the standard delegate does and calls a text cut
// when it is wider than its cell or lies partly outside the visible part of
// the view (option.widget).
class CellTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the text of the cell, drawn with option (its rect in the
    // viewport's coordinates), is not shown whole.
    virtual bool textIsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The font the hint shows the cell's whole text in: the cell's own.
    virtual QFont hintFont(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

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
