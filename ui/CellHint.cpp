#include "ui/CellHint.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace ui
{

namespace
{

// Hints are not wrapped narrower than this, however narrow the cell.
constexpr int minimumHintWidth = 300;
// How long a hint stays up while the mouse rests.
constexpr int hintShowMs = 5000;

// The room a view's style leaves on each side of an item's text.
int textMargin(const QWidget* view)
{
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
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
        if (index.isValid() && delegate) {
            option.initFrom(m_view);
            option.font = m_view->font();
            option.widget = m_view;
            option.rect = m_view->visualRect(index);
        }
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

bool CellTextDelegate::textIsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    if (!view)
        return false;
    const QRect cell = opt.rect;
    const int needed = QFontMetrics(opt.font).horizontalAdvance(opt.text) + 2 * textMargin(view);
    const QRect visible = view->viewport()->rect();
    return needed > cell.width() || cell.left() < visible.left() ||
           cell.left() + needed > visible.right() + 1;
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
