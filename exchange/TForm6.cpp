#include "exchange/TForm6.h"

TForm6::TForm6(store::Connection& local, store::Query& remoteQuery, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form6"), QStringLiteral("Пожелания, замечания, коментарии..."),
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint,
                  QSize(693, 295)}, // 701 x 329 outside at 96 dpi
                 parent),
      m_local(local), m_remoteQuery(remoteQuery)
{
}
