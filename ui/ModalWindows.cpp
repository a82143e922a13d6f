#include "ui/ModalWindows.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace ui
{

void closeModalWindows(QWidget* below)
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    // Each window closed leaves the one under it on top; one that will not
    // close ends the loop.
    while (QWidget* window = QApplication::activeModalWidget()) {
        if (window == below)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->done(QDialog::Rejected);
        else
            window->close();
        if (QApplication::activeModalWidget() == window)
            break;
    }
}

} // namespace ui
