/*
 * Works out which part of an item's text a view really shows, and draws only that part when the
 * text is cut. shownText takes the style's text rectangle, insets it by the style margin, narrows
 * it to the viewport and hands the text's start and the visible range to seenPart. paint draws the
 * cell without its text, then draws the visible piece where it stands in the whole line. The free
 * shownText builds the option with cellOption and asks the view's delegate, so callers outside a
 * paint get the same answer as painting.
 */
#include "ui/CellTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace ui
{

namespace
{

// The room a view's style leaves on each side of an item's text.
int textMargin(const QWidget* view)
{
    // Without a widget the application style gives the metric, as it does in shownText and paint.
    const QStyle* style = view ? view->style() : QApplication::style();
    // The focus frame's horizontal margin plus one pixel: with a margin of 2 the text starts 3
    // pixels inside the text rectangle.
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

} // namespace

QStyleOptionViewItem cellOption(const QAbstractItemView* view, const QModelIndex& index)
{
    // Only the view's state, palette, font, widget and rect are set here; the delegate's
    // initStyleOption fills in the text and the model's font.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.widget = view;
    option.rect = view->visualRect(index);
    return option;
}

ShownText CellTextDelegate::shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = textMargin(widget);
    // The third argument to seenPart keeps the text's true start, even when left is later moved to
    // the viewport's edge.
    int left = area.left() + margin;
    int right = area.right() + 1 - margin;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        const QRect visible = view->viewport()->rect();
        // Left is replaced by the viewport's left edge, not clamped to it, while right is clamped:
        // a cell scrolled 40 pixels off the left keeps its text start at -37 (margin 3) but is
        // seen from 3.
        left = visible.left() + margin;
        right = qMin(right, visible.right() + 1 - margin);
    }
    return seenPart(opt.text, opt.font, area.left() + margin, left, right);
}

bool CellTextDelegate::textIsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return shownText(option, index).cut;
}

void CellTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const ShownText shown = shownText(option, index);
    if (!shown.cut) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell as the standard delegate draws it, without its text; then the
    // part of the text that shows, drawn the same way where it stands in the
    // whole line.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The copy is taken before the text is cleared, so the piece keeps the text settings while opt
    // draws everything else.
    QStyleOptionViewItem part(opt);
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int margin = textMargin(widget);
    part.text = shown.text;
    // The piece draws text alone: the background, decoration, check box and focus frame were
    // already drawn once from opt.
    part.textElideMode = Qt::ElideNone;
    part.features &= ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
    part.state &= ~QStyle::State_HasFocus;
    part.backgroundBrush = Qt::NoBrush;
    // The rect starts one margin before shown.x so the style's own inset lands the text on
    // shown.x: x 50, margin 3, advance 80 gives a rect at 47, 87 wide.
    part.rect =
        QRect(shown.x - margin, opt.rect.top(),
              QFontMetrics(opt.font).horizontalAdvance(shown.text) + 2 * margin + 1, opt.rect.height());
    painter->save();
    // The clip keeps the piece inside its cell.
    painter->setClipRect(opt.rect);
    style->drawControl(QStyle::CE_ItemViewItem, &part, painter, widget);
    painter->restore();
}

ShownText shownText(const QAbstractItemView* view, const QModelIndex& index)
{
    const auto* delegate = qobject_cast<const CellTextDelegate*>(view->itemDelegateForIndex(index));
    // An invalid index or a view with another delegate gives a default ShownText.
    if (!index.isValid() || !delegate)
        return {};
    return delegate->shownText(cellOption(view, index), index);
}

QFont CellTextDelegate::textFont(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    // initStyleOption applies the model's font role, so the font can differ from the view's.
    initStyleOption(&opt, index);
    return opt.font;
}

} // namespace ui
