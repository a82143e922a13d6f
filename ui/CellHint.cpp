#include "ui/CellHint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace ui
{

namespace
{

// Hints are not wrapped narrower than this, however narrow the cell.
constexpr int minimumHintWidth = 300;
// How long a hint stays up while the mouse rests.
constexpr int hintShowMs = 5000;

const QChar ellipsis(0x2026);

// The room a view's style leaves on each side of an item's text.
int textMargin(const QWidget* view)
{
    const QStyle* style = view ? view->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The first line of a text laid out in lines no wider than width, without
// the blanks it ends in.
QString firstLine(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QString first;
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        first = text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    while (!first.isEmpty() && first.back().isSpace())
        first.chop(1);
    return first;
}

// The lowest count in [0, size] for which the text's first count characters
// reach at least to x (size + 1 when none), and the highest for which they
// end at or before x (-1 when none); start is where the text starts.
int firstCountReaching(const QString& text, const QFontMetrics& metrics, int start, int x)
{
    int low = 0;
    int high = text.size() + 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (start + metrics.horizontalAdvance(text.left(middle)) >= x)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int lastCountEndingBy(const QString& text, const QFontMetrics& metrics, int start, int x)
{
    int low = -1;
    int high = text.size();
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (start + metrics.horizontalAdvance(text.left(middle)) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The option a view draws a cell with, as far as a delegate needs it to say
// what the cell shows.
QStyleOptionViewItem cellOption(const QAbstractItemView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.widget = view;
    option.rect = view->visualRect(index);
    return option;
}

// The lines of a list and cells of views that do not draw their own: drawn
// as the standard delegate draws them, the hint in the tooltip font.
class PlainCellDelegate : public CellTextDelegate
{
public:
    using CellTextDelegate::CellTextDelegate;

    QFont hintFont(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QToolTip::font();
    }
};

// The whole text in the font given, broken into lines no wider than width;
// rich text, so that the lines stay as broken and a "<" in the text is never
// taken for markup.
QString hintHtml(const QString& text, const QFont& font, int width)
{
    QStringList lines = wrapText(text, font, width);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    const QString size = font.pointSizeF() > 0 ? QString::number(font.pointSizeF()) + QStringLiteral("pt")
                                               : QString::number(font.pixelSize()) + QStringLiteral("px");
    return QStringLiteral("<p style=\"white-space:pre; font-family:'%1'; font-size:%2\">%3</p>")
        .arg(QFontInfo(font).family(), size, lines.join(QStringLiteral("<br>")));
}

class CellHintFilter : public QObject
{
public:
    explicit CellHintFilter(QAbstractItemView* view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        const auto* delegate = qobject_cast<const CellTextDelegate*>(m_view->itemDelegateForIndex(index));
        QStyleOptionViewItem option;
        if (index.isValid() && delegate)
            option = cellOption(m_view, index);
        if (!index.isValid() || !delegate || !delegate->textIsCut(option, index)) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // The part of the cell in view.
        const QRect cell = option.rect.intersected(m_view->viewport()->rect());
        const QString html =
            hintHtml(index.data(Qt::DisplayRole).toString(), delegate->hintFont(option, index),
                     qMax(cell.width(), minimumHintWidth));
        // From the cell's left edge, just below the mouse pointer. (The tip
        // window stands 2 pixels right of the point it is given.)
        const QPoint at(m_view->viewport()->mapToGlobal(cell.topLeft()).x() - 2, help->globalPos().y());
        QToolTip::showText(at, html, m_view->viewport(), cell, hintShowMs);
        return true;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

ShownText firstLineOf(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const qsizetype lineEnd = std::find_if(text.begin(), text.end(), isLineBreak) - text.begin();
    if (lineEnd == text.size() && metrics.horizontalAdvance(text) <= width)
        return {text, 0, false};
    const int room = width - metrics.horizontalAdvance(ellipsis);
    QString first = room > 0 ? firstLine(text.left(lineEnd), font, room) : QString();
    // A character wider than the room on its own is not drawn half.
    if (metrics.horizontalAdvance(first) > room)
        first.clear();
    return {first + ellipsis, 0, true};
}

ShownText seenPart(const QString& text, const QFont& font, int start, int left, int right)
{
    if (text.isEmpty())
        return {text, start, false};
    const QFontMetrics metrics(font);
    const int whole = metrics.horizontalAdvance(text);
    const bool leftCut = start < left;
    const bool rightCut = start + whole > right;
    if (!leftCut && !rightCut)
        return {text, start, false};
    const int dots = metrics.horizontalAdvance(ellipsis);
    // The characters drawn: from the first that starts right of a "…" at the
    // left edge, to the last that leaves room for a "…" at the right edge.
    int first = leftCut ? firstCountReaching(text, metrics, start, left + dots) : 0;
    int last = rightCut ? lastCountEndingBy(text, metrics, start, right - dots) : int(text.size());
    if (first < text.size() && text.at(first).isLowSurrogate())
        ++first;
    if (last > 0 && last < text.size() && text.at(last).isLowSurrogate())
        --last;
    if (last <= first)
        return {QString(ellipsis), qMax(start, left), true};
    QString shown = text.mid(first, last - first);
    if (leftCut)
        shown.prepend(ellipsis);
    if (rightCut)
        shown.append(ellipsis);
    return {shown, start + metrics.horizontalAdvance(text.left(first)) - (leftCut ? dots : 0), true};
}

ShownText CellTextDelegate::shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = textMargin(widget);
    int left = area.left() + margin;
    int right = area.right() + 1 - margin;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        const QRect visible = view->viewport()->rect();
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
    QStyleOptionViewItem part(opt);
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int margin = textMargin(widget);
    part.text = shown.text;
    part.textElideMode = Qt::ElideNone;
    part.features &= ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
    part.state &= ~QStyle::State_HasFocus;
    part.backgroundBrush = Qt::NoBrush;
    part.rect =
        QRect(shown.x - margin, opt.rect.top(),
              QFontMetrics(opt.font).horizontalAdvance(shown.text) + 2 * margin + 1, opt.rect.height());
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawControl(QStyle::CE_ItemViewItem, &part, painter, widget);
    painter->restore();
}

ShownText shownText(const QAbstractItemView* view, const QModelIndex& index)
{
    const auto* delegate = qobject_cast<const CellTextDelegate*>(view->itemDelegateForIndex(index));
    if (!index.isValid() || !delegate)
        return {};
    return delegate->shownText(cellOption(view, index), index);
}

QFont CellTextDelegate::hintFont(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    return opt.font;
}

void installCellHint(QAbstractItemView* view)
{
    if (!qobject_cast<CellTextDelegate*>(view->itemDelegate()))
        view->setItemDelegate(new PlainCellDelegate(view));
    view->viewport()->installEventFilter(new CellHintFilter(view));
}

QStringList wrapText(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace ui
