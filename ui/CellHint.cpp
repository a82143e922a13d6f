#include "ui/CellHint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace ui
{

namespace
{

// Hints are not narrower than this, however narrow the cell.
constexpr int minimumHintWidth = 300;
// How far below its hot spot the mouse pointer reaches: a hint below the
// pointer starts there, so that the pointer covers none of it.
constexpr int pointerHeight = 16;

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

// The hint of one view: raises its window on a cut cell, and closes it as
// the mouse and the view move.
class CellHintFilter : public QObject
{
public:
    explicit CellHintFilter(QAbstractItemView* view)
        : QObject(view), m_view(view), m_viewport(view->viewport())
    {
        // Moves of the mouse without a button pressed tell when it leaves a cell.
        view->viewport()->setMouseTracking(true);
        for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, [this] { close(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared with the viewport kept, not asked of the view: the
        // viewport still has events while the view is being destroyed.
        if (watched != m_viewport)
            return false;
        switch (event->type()) {
        case QEvent::ToolTip:
            rest(static_cast<QHelpEvent*>(event));
            return true;
        case QEvent::MouseMove:
            if (m_hint && m_hint->isVisible() &&
                !m_hint->keepsOpenAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
                close();
            return false;
        case QEvent::Leave:
            if (m_hint && m_hint->isVisible() && !m_hint->keepsOpenAt(QCursor::pos()))
                close();
            return false;
        case QEvent::Hide:
            close();
            return false;
        default:
            return false;
        }
    }

private:
    void rest(QHelpEvent* help)
    {
        const QModelIndex index = m_view->indexAt(help->pos());
        if (m_hint && m_hint->isVisible() && index.isValid() && m_hint->cell() == index)
            return;
        const auto* delegate = qobject_cast<const CellTextDelegate*>(m_view->itemDelegateForIndex(index));
        QStyleOptionViewItem option;
        if (index.isValid() && delegate)
            option = cellOption(m_view, index);
        if (!index.isValid() || !delegate || !delegate->textIsCut(option, index)) {
            close();
            help->ignore();
            return;
        }
        if (!m_hint)
            m_hint = new CellHintWindow(m_view);
        // The part of the cell in view.
        const QRect cell = option.rect.intersected(m_view->viewport()->rect());
        m_hint->showFor(index, index.data(Qt::DisplayRole).toString(), delegate->textFont(option, index),
                        QRect(m_view->viewport()->mapToGlobal(cell.topLeft()), cell.size()),
                        help->globalPos());
    }

    void close()
    {
        if (m_hint)
            m_hint->hide();
    }

    QAbstractItemView* m_view;
    QWidget* m_viewport;
    QPointer<CellHintWindow> m_hint;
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

QFont CellTextDelegate::textFont(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    return opt.font;
}

void installCellHint(QAbstractItemView* view)
{
    if (!qobject_cast<CellTextDelegate*>(view->itemDelegate()))
        view->setItemDelegate(new CellTextDelegate(view));
    view->viewport()->installEventFilter(new CellHintFilter(view));
}

CellHintWindow::CellHintWindow(QAbstractItemView* view) : QTextEdit(view), m_view(view)
{
    setObjectName(QStringLiteral("CellHint"));
    // A window of its own over everything, that never takes the focus or the
    // activation; as the view's child it takes the mouse also while the
    // view's window is modal.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    viewport()->setCursor(Qt::ArrowCursor);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(2);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Text, colours.color(QPalette::ToolTipText));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    m_timer.setSingleShot(true);
    // Its time is up only while the mouse is not on it; the pointer is asked
    // where it is, as an X server may not report every entry into a hint.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (geometry().contains(QCursor::pos()))
            m_timer.start(m_timeout);
        else
            hide();
    });
}

void CellHintWindow::showFor(const QModelIndex& index, const QString& text, const QFont& font,
                             const QRect& cell, const QPoint& pointer)
{
    m_index = index;
    m_cell = cell;
    setFont(font);
    setPlainText(text);

    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = m_view->screen();
    const QRect room = screen->availableGeometry();
    const int frame = 2 * frameWidth();
    const int width = qMin(qMax(cell.width(), minimumHintWidth), room.width());
    // The height the whole text takes at that width.
    QTextDocument measure;
    measure.setDefaultFont(font);
    measure.setDocumentMargin(document()->documentMargin());
    measure.setDefaultTextOption(document()->defaultTextOption());
    measure.setPlainText(text);
    measure.setTextWidth(width - frame);
    const int whole = int(std::ceil(measure.size().height())) + frame;

    // Below the pointer, or above the cell where the text needs more room
    // than there is below and there is more above.
    const int belowTop = qMax(pointer.y() + pointerHeight, cell.bottom() + 1);
    const int roomBelow = room.bottom() + 1 - belowTop;
    const int roomAbove = cell.top() - room.top();
    int top = belowTop;
    int height = qMin(whole, roomBelow);
    if (whole > roomBelow && roomAbove > roomBelow) {
        height = qMin(whole, roomAbove);
        top = cell.top() - height;
    }
    const int left = qBound(room.left(), cell.left(), room.right() + 1 - width);
    setGeometry(left, top, width, qMax(height, 0));
    verticalScrollBar()->setValue(0);

    const int betweenLeft = qMax(cell.left(), left);
    const int betweenRight = qMin(cell.right(), left + width - 1);
    m_between = top > cell.bottom()
                    ? QRect(QPoint(betweenLeft, cell.bottom() + 1), QPoint(betweenRight, top - 1))
                    : QRect();

    show();
    raise();
    m_timer.start(m_timeout);
}

QModelIndex CellHintWindow::cell() const
{
    return m_index;
}

QString CellHintWindow::text() const
{
    return toPlainText();
}

bool CellHintWindow::keepsOpenAt(const QPoint& global) const
{
    return m_cell.contains(global) || m_between.contains(global) || geometry().contains(global);
}

int CellHintWindow::timeout() const
{
    return m_timeout;
}

void CellHintWindow::setTimeout(int ms)
{
    m_timeout = ms;
}

bool CellHintWindow::eventFilter(QObject* watched, QEvent* event)
{
    // While the hint shows: a key, a click or a wheel turn anywhere but on
    // the hint closes it, as does the view's window losing the activation.
    const auto onHint = [this, watched] {
        // The window system's event reaches the hint's window first.
        if (watched == static_cast<QObject*>(windowHandle()))
            return true;
        const auto* widget = qobject_cast<const QWidget*>(watched);
        return widget && (widget == this || isAncestorOf(widget));
    };
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta &&
            key != Qt::Key_AltGr)
            hide();
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (!onHint())
            hide();
        break;
    case QEvent::WindowDeactivate:
        if (watched == parentWidget()->window())
            hide();
        break;
    default:
        break;
    }
    return QTextEdit::eventFilter(watched, event);
}

void CellHintWindow::leaveEvent(QEvent* event)
{
    QTextEdit::leaveEvent(event);
    // Back on the cell it stays a while; anywhere else it closes.
    if (keepsOpenAt(QCursor::pos()))
        m_timer.start(m_timeout);
    else
        hide();
}

void CellHintWindow::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    qApp->installEventFilter(this);
}

void CellHintWindow::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    m_timer.stop();
    QTextEdit::hideEvent(event);
}

CellHintWindow* shownCellHint(const QAbstractItemView* view)
{
    for (CellHintWindow* hint : view->findChildren<CellHintWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (hint->isVisible())
            return hint;
    return nullptr;
}

} // namespace ui
