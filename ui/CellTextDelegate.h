#pragma once

#include "ui/TextCut.h"

#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace ui
{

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

// The option a view draws a cell with, as far as a delegate needs it to say
// what the cell shows.
QStyleOptionViewItem cellOption(const QAbstractItemView* view, const QModelIndex& index);

} // namespace ui
