#include "exchange/TForm7.h"

#include "ui/Ui.h"

TForm7::TForm7(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Синхронизация с интернетом"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(ui::dialogFont());
    setFixedSize(606, 131);
}

void TForm7::synchronise()
{
    // The exchange with the project's server arrives with the synchronisation itself.
}

void TForm7::showEvent(QShowEvent* event)
{
    ui::placeWindow(this);
    QDialog::showEvent(event);
}
