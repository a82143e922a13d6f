/*
 * Small window helpers: guarded() shows an exception in an error box instead of letting it escape,
 * BusyCursor holds a wait cursor while it lives, placeWindow() centres a window once, and
 * dialogFont() builds the layout font.
 */
#include "ui/Ui.h"

#include "store/Failure.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui
{

bool guarded(Messages& messages, const std::function<void()>& body)
{
    // Only store::Failure and std::exception are caught; anything else thrown leaves guarded().
    try {
        body();
        return true;
    } catch (const store::Failure& e) {
        messages.showError(e.message());
    } catch (const std::exception& e) {
        messages.showError(QString::fromUtf8(e.what()));
    }
    return false;
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

void placeWindow(QWidget* window)
{
    // Once marked, the window is left where it last stood.
    if (window->property("selvarin-placed").toBool())
        return;
    window->setProperty("selvarin-placed", true);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // Before its frame is known, the bare size is centred: 380 by 96 lands 190 left and 48 above
    // the area's centre.
    if (frame.size().isEmpty())
        frame.setSize(window->size());
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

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

} // namespace ui
