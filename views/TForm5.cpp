#include "views/TForm5.h"

#include "ui/Ui.h"

TForm5::TForm5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("История изменений"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(ui::dialogFont());
    setFixedSize(780, 468);
}

void TForm5::newsCheck()
{
    // Unread news are announced here once the history window is built.
}

void TForm5::showHistory()
{
    exec();
}

void TForm5::showEvent(QShowEvent* event)
{
    ui::placeWindow(this);
    QDialog::showEvent(event);
}
