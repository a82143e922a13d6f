#include "exchange/TForm6.h"

#include "ui/Ui.h"

TForm6::TForm6(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Пожелания, замечания, коментарии..."));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(ui::dialogFont());
    // 701 x 329 outside at 96 dpi.
    resize(693, 295);
}

void TForm6::showEvent(QShowEvent* event)
{
    ui::placeWindow(this);
    QDialog::showEvent(event);
}
