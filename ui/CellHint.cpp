#include "ui/CellHint.h"

#include "ui/CellTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ui
{

namespace
{

// Hints are not narrower than this, however narrow the cell.
constexpr int minimumHintWidth = 300;
// How far below its hot spot the mouse pointer reaches: a hint below the
// pointer starts there, so that the pointer covers none of it.
constexpr int pointerHeight = 16;

// The smallest convex polygon that holds two rectangles, each pixel as a
// square of its own.
QPolygonF hullOf(const QRect& a, const QRect& b)
{
    std::vector<QPointF> points;
    for (const QRect& r : {a, b}) {
        if (r.isEmpty())
            continue;
        const QRectF f(r.topLeft(), r.size());
        points.insert(points.end(), {f.topLeft(), f.topRight(), f.bottomRight(), f.bottomLeft()});
    }
    std::sort(points.begin(), points.end(), [](const QPointF& p, const QPointF& q) {
        return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y());
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return QPolygonF(QList<QPointF>(points.begin(), points.end()));
    const auto turn = [](const QPointF& o, const QPointF& p, const QPointF& q) {
        return (p.x() - o.x()) * (q.y() - o.y()) - (p.y() - o.y()) * (q.x() - o.x());
    };
    // Andrew's monotone chain: the lower and the upper half.
    std::vector<QPointF> hull(2 * points.size());
    size_t k = 0;
    for (const QPointF& p : points) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return QPolygonF(QList<QPointF>(hull.begin(), hull.end()));
}

// The hint of one view: raises its window on a cut cell where the mouse
// rests, or on the current cell at F2, and closes it as the mouse and the
// view move.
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
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared with the view and viewport kept, not asked of the view:
        // the viewport still has events while the view is being destroyed.
        if (watched == m_view) {
            if (event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == cellHintKey && key->modifiers() == Qt::NoModifier)
                    return showCurrent();
            }
            return false;
        }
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
        // On the cell, or on the way from it to its hint: the hint stays as it is.
        if (m_hint && m_hint->isVisible() && m_hint->keepsOpenAt(help->globalPos()))
            return;
        const QModelIndex index = m_view->indexAt(help->pos());
        if (!show(index, help->globalPos())) {
            close();
            help->ignore();
        }
    }

    // F2: the hint of the current cell, scrolled into view.
    bool showCurrent()
    {
        const QModelIndex index = m_view->currentIndex();
        if (!index.isValid())
            return false;
        m_view->scrollTo(index);
        return show(index, std::nullopt);
    }

    // Shows the hint of a cell whose text is cut; false for any other.
    bool show(const QModelIndex& index, const std::optional<QPoint>& pointer)
    {
        const auto* delegate = qobject_cast<const CellTextDelegate*>(m_view->itemDelegateForIndex(index));
        if (!index.isValid() || !delegate)
            return false;
        const QStyleOptionViewItem option = cellOption(m_view, index);
        if (!delegate->textIsCut(option, index))
            return false;
        if (!m_hint)
            m_hint = new CellHintWindow(m_view);
        // The part of the cell in view.
        const QRect cell = option.rect.intersected(m_view->viewport()->rect());
        m_hint->showFor(index, index.data(Qt::DisplayRole).toString(), delegate->textFont(option, index),
                        QRect(m_view->viewport()->mapToGlobal(cell.topLeft()), cell.size()), pointer);
        return true;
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

void installCellHint(QAbstractItemView* view)
{
    if (!qobject_cast<CellTextDelegate*>(view->itemDelegate()))
        view->setItemDelegate(new CellTextDelegate(view));
    view->viewport()->installEventFilter(new CellHintFilter(view));
}

CellHintWindow::CellHintWindow(QAbstractItemView* view) : QTextEdit(view), m_view(view)
{
    setObjectName(QStringLiteral("CellHint"));
    setAccessibleName(QStringLiteral("Весь текст"));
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
    connect(&m_timer, &QTimer::timeout, this, &CellHintWindow::timeUp);
}

void CellHintWindow::timeUp()
{
    // The pointer is asked where it is, as an X server may not report every
    // entry into a hint, and Qt may run a due timer before it delivers a
    // queued leave or move: on the hint or on the way to it, its time starts
    // again.
    const QPoint at = QCursor::pos();
    if (!m_cell.contains(at) && keepsOpenAt(at))
        m_timer.start(m_timeout);
    else
        hide();
}

void CellHintWindow::showFor(const QModelIndex& index, const QString& text, const QFont& font,
                             const QRect& cell, const std::optional<QPoint>& pointer)
{
    m_index = index;
    m_cell = cell;
    m_fromKeyboard = !pointer;
    setFont(font);
    setPlainText(text);

    QScreen* screen = QGuiApplication::screenAt(pointer ? *pointer : cell.center());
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

    // Below the pointer (or the cell), or above the cell where the text needs
    // more room than there is below and there is more above.
    const int belowTop = pointer ? qMax(pointer->y() + pointerHeight, cell.bottom() + 1) : cell.bottom() + 1;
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

    m_way = hullOf(cell, geometry());

    show();
    raise();
    if (m_fromKeyboard)
        m_timer.stop();
    else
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
    // Each pixel a square: its centre inside the way.
    return m_cell.contains(global) || geometry().contains(global) ||
           m_way.containsPoint(QPointF(global) + QPointF(0.5, 0.5), Qt::OddEvenFill);
}

bool CellHintWindow::fromKeyboard() const
{
    return m_fromKeyboard;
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
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
            key == Qt::Key_AltGr)
            break;
        QScrollBar* bar = verticalScrollBar();
        if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && bar->maximum() > 0) {
            bar->triggerAction(key == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                     : QAbstractSlider::SliderPageStepAdd);
            return true;
        }
        hide();
        // Esc and the hint's own key close the hint and do nothing else.
        if (key == Qt::Key_Escape || key == cellHintKey)
            return true;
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
    // Back on the cell or on the way to it, it stays a while; anywhere else it closes.
    if (!keepsOpenAt(QCursor::pos()))
        hide();
    else if (!m_fromKeyboard)
        m_timer.start(m_timeout);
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
