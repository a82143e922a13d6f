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
