/*
 * Shows each message or error in a modal QMessageBox run with exec(), and shows nothing once the
 * Termination it was given reports that ending was requested; without a Termination every box is
 * shown.
 */
#include "ui/MessageBoxes.h"

#include "ui/core/Termination.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui
{

bool MessageBoxes::ending() const
{
    return m_termination && m_termination->requested();
}

bool MessageBoxes::message(MsgKind kind, const QString& text, MsgButtons buttons)
{
    if (ending())
        return false;
    QMessageBox box;
    box.setWindowTitle(kindCaption(kind));
    box.setText(text);
    // Each kind only picks the icon; the title already came from kindCaption().
    switch (kind) {
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (buttons == MsgButtons::Ok) {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        // An OK box asks nothing, so false comes back however it is closed.
        return false;
    }
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape or the title bar's close then counts as No, leaving clickedButton() unequal to yes.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void MessageBoxes::errorBox(const QString& caption, const QString& text)
{
    if (ending())
        return;
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setIcon(QMessageBox::Critical);
    box.setText(text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace ui
