#include "views/TForm5.h"

TForm5::TForm5(store::Connection& local, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form5"), QStringLiteral("История изменений"),
                  Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint,
                  QSize(780, 468), ui::Sizing::Fixed},
                 parent),
      m_local(local)
{
}

void TForm5::newsCheck()
{
    // Unread news are announced here once the history window is built.
}

void TForm5::showHistory()
{
    exec();
}
