#include "views/TForm4.h"

#include "ui/Ui.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("База данных препаратов"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(ui::dialogFont());
    resize(823, 471);
}

void TForm4::showBrowser()
{
    exec();
}

void TForm4::showEvent(QShowEvent* event)
{
    ui::placeWindow(this);
    QDialog::showEvent(event);
}
