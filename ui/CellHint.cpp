#include "ui/CellHint.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace ui
{

namespace
{

// The room a view's style leaves on each side of an item's text.
int textMargin(const QAbstractItemView* view)
{
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// Hints are not wrapped narrower than this, however narrow the view.
constexpr int minimumHintWidth = 300;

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
        if (!index.isValid() || !textIsCut(m_view, help->pos())) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const int width = qMax(m_view->viewport()->width(), minimumHintWidth);
        const QRect cell = m_view->visualRect(index).intersected(m_view->viewport()->rect());
        QToolTip::showText(help->globalPos(), hintText(index.data(Qt::DisplayRole).toString(), width),
                           m_view->viewport(), cell);
        return true;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

void installCellHint(QAbstractItemView* view)
{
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

bool textIsCut(const QAbstractItemView* view, const QPoint& position)
{
    const QModelIndex index = view->indexAt(position);
    if (!index.isValid())
        return false;
    const QRect cell = view->visualRect(index);
    const QFont font =
        index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : view->font();
    const int needed =
        QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * textMargin(view);
    const QRect visible = view->viewport()->rect();
    return needed > cell.width() || cell.left() < visible.left() ||
           cell.left() + needed > visible.right() + 1;
}

QString hintText(const QString& text, int width)
{
    QStringList lines = wrapText(text, QToolTip::font(), width);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    // Rich text, so that a "<" in the text is never taken for markup; the
    // lines stay as they were broken.
    return QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

} // namespace ui
