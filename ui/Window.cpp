#include "ui/Window.h"

#include "ui/FrameExtents.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace ui
{

namespace
{

const char* const placedProperty = "selvarin-placed";

// The frame the window system puts around a window, as far as it is known:
// nothing until the window has been on the screen.
QMargins frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (!known.isNull())
        return known;
    return windowManagerFrame(window);
}

bool isResizable(const QWidget* window)
{
    return window->minimumSize() != window->maximumSize();
}

// Where a frame stands when moved into an area by the least distance; one
// larger than the area stands at its top or left edge.
QPoint keptIn(const QRect& frame, const QRect& area)
{
    const auto along = [](int start, int length, int areaStart, int areaLength) {
        if (length >= areaLength)
            return areaStart;
        return qBound(areaStart, start, areaStart + areaLength - length);
    };
    return {along(frame.left(), frame.width(), area.left(), area.width()),
            along(frame.top(), frame.height(), area.top(), area.height())};
}

// Places a window; first: as at its first showing in the run (centred).
// Returns the frame margins it assumed.
QMargins place(QWidget* window, bool first)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QMargins margins = frameMargins(window);
    if (!screen)
        return margins;
    const QRect area = screen->availableGeometry();
    if (isResizable(window)) {
        const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
        const QSize room = area.size().shrunkBy(margins);
        const QSize size = window->size().boundedTo(room).expandedTo(least);
        if (size != window->size())
            window->resize(size);
    }
    // Where Qt knows no frame, it takes a window's position for that of its
    // inner part.
    const bool qtKnowsFrame = window->frameGeometry() != window->geometry();
    const QPoint inner = qtKnowsFrame ? QPoint() : QPoint(margins.left(), margins.top());
    QRect frame(window->pos() - inner, window->size().grownBy(margins));
    if (first)
        frame.moveTopLeft(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    const QPoint to = keptIn(frame, area) + inner;
    if (to != window->pos())
        window->move(to);
    return margins;
}

// Places a window again once the window system has put its frame around it,
// if the frame is other than the placement assumed.
class FramePlacement : public QObject
{
public:
    FramePlacement(QWidget* window, QWindow* handle) : QObject(window), m_window(window), m_handle(handle)
    {
        setObjectName(QString::fromLatin1(name));
        handle->installEventFilter(this);
    }

    static constexpr const char* name = "selvarin-frame-placement";
    QWindow* handle() const { return m_handle; }

    void placed(bool first, const QMargins& assumed)
    {
        m_first = first;
        m_assumed = assumed;
        m_waiting = true;
        m_waitingActive = true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_handle)
            return false;
        if (m_waiting && event->type() == QEvent::Expose && m_handle->isExposed()) {
            m_waiting = false;
            check();
            // A window manager may tell the frame a moment after the window
            // first shows, or only once it is active (a window shown under
            // another modal one).
            QTimer::singleShot(300, this, [this] { check(); });
        } else if (m_waitingActive && event->type() == QEvent::FocusIn) {
            m_waitingActive = false;
            check();
        }
        return false;
    }

    void check()
    {
        if (m_window->isVisible() && frameMargins(m_window) != m_assumed)
            m_assumed = place(m_window, m_first);
    }

private:
    QWidget* m_window;
    QPointer<QWindow> m_handle;
    bool m_first = false;
    QMargins m_assumed;
    bool m_waiting = false;
    bool m_waitingActive = false;
};

class PlaceWhenShown : public QObject
{
public:
    explicit PlaceWhenShown(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent() && !event->spontaneous())
            placeWindow(static_cast<QWidget*>(watched));
        return false;
    }
};

class PressButtonsOnEnter : public QObject
{
public:
    explicit PressButtonsOnEnter(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && watched == parent() &&
               pressFocusedButton(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    }
};

} // namespace

QFont dialogFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    // Where it is missing, a face with Arial's letter widths keeps texts and
    // grid columns as wide as the windows were laid out for.
    f.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

void placeWindow(QWidget* window)
{
    const bool first = !window->property(placedProperty).toBool();
    window->setProperty(placedProperty, true);
    const QMargins assumed = place(window, first);
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    auto* watch = static_cast<FramePlacement*>(
        window->findChild<QObject*>(QString::fromLatin1(FramePlacement::name), Qt::FindDirectChildrenOnly));
    if (watch && watch->handle() != handle) {
        delete watch;
        watch = nullptr;
    }
    if (!watch)
        watch = new FramePlacement(window, handle);
    watch->placed(first, assumed);
}

void placeWhenShown(QWidget* window)
{
    new PlaceWhenShown(window);
}

bool pressFocusedButton(QWidget* window, QKeyEvent* event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(window->focusWidget());
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    event->accept();
    button->click();
    return true;
}

void pressButtonsOnEnter(QWidget* window)
{
    new PressButtonsOnEnter(window);
}

void applyLook(QWidget* window, const WindowLook& look)
{
    window->setObjectName(look.objectName);
    window->setWindowTitle(look.caption);
    if (look.flags)
        window->setWindowFlags(look.flags);
    window->setFont(dialogFont());
    if (look.sizing == Sizing::Fixed)
        window->setFixedSize(look.size);
    else
        window->resize(look.size);
}

} // namespace ui
