#include "views/TForm4.h"

TForm4::TForm4(store::Connection& local, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form4"), QStringLiteral("База данных препаратов"),
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                  QSize(823, 471)},
                 parent),
      m_local(local)
{
}

void TForm4::showBrowser()
{
    exec();
}
