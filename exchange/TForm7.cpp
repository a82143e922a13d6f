#include "exchange/TForm7.h"

TForm7::TForm7(store::Connection& local, store::Query& remoteQuery, store::Query& pulledRows, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form7"), QStringLiteral("Синхронизация с интернетом"),
                  Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint,
                  QSize(606, 131), ui::Sizing::Fixed},
                 parent),
      m_local(local), m_remoteQuery(remoteQuery), m_pulledRows(pulledRows)
{
}

void TForm7::synchronise()
{
    // The exchange with the project's server arrives with the synchronisation itself.
}
