/*
 * Builds a fixed 380 by 96 dialog with a wrapping explanation over a busy bar, and keeps it from
 * dismissing itself: Escape lands in an empty reject(), and a title-bar close is refused and
 * turned into closeRequested() for a listener to act on.
 */
#include "ui/IndexNotice.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ui
{

IndexNotice::IndexNotice(QWidget* parent)
    : Window<QDialog>({QStringLiteral("IndexNotice"), QStringLiteral("Подготовка базы данных"),
                       Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint,
                       QSize(380, 96), Sizing::Fixed},
                      parent)
{
    // Screen readers announce the dialog by the same text as its title.
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    Label1 =
        new QLabel(QStringLiteral("Программа готовит базу данных к работе после обновления. Это делается "
                                  "один раз и может занять несколько минут."),
                   this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Ход подготовки"));
    // No measure of the work done: the bar only shows that the program works.
    ProgressBar1->setRange(0, 0);
    // A 0 to 0 range has no percentage to print.
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
}

// Escape and any other reject() call do nothing, so the dialog stays open.
void IndexNotice::reject() {}

void IndexNotice::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit closeRequested();
}

} // namespace ui
