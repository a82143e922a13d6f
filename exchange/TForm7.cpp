#include "exchange/TForm7.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

TForm7::TForm7(store::Connection& local, store::Query& remote, store::Table& table, ui::Messages& messages,
               QWidget* parent)
    : ui::Dialog({QStringLiteral("Form7"), QStringLiteral("Синхронизация с интернетом"),
                  Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint,
                  QSize(606, 131), ui::Sizing::Fixed},
                 parent),
      ZQuery1(local), m_sync(ZQuery1, remote, table, messages, *this)
{
    setModal(false);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 32, 553, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(windowTitle());

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 131 - 69, 606, 69);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Закрыть"),
                              GroupBox1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(513, 21, 83, 33);
    BitBtn1->setAutoDefault(false);
}

bool TForm7::synchronise()
{
    return m_sync.run() == exchange::Synchronisation::Result::Succeeded;
}

void TForm7::showProgress()
{
    show();
    raise();
    repaintNow();
}

void TForm7::setMaximum(int maximum)
{
    // The position is never set back: a later run starts where the last one ended.
    // A range of 0..0 would make the bar an endless busy animation: show it empty or full.
    ProgressBar1->setRange(0, qMax(maximum, 1));
    ProgressBar1->setValue(qMin(m_position, ProgressBar1->maximum()));
    repaintNow();
}

void TForm7::advance()
{
    ++m_position;
    if (m_position <= ProgressBar1->maximum())
        ProgressBar1->setValue(m_position);
    // Repaint a few times a second, not for every row.
    if (m_sincePaint.elapsed() >= 40)
        repaintNow();
}

void TForm7::closeProgress()
{
    hide();
}

void TForm7::repaintNow()
{
    // The run holds the only thread: let the window paint, take no input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.start();
}

void TForm7::closeEvent(QCloseEvent* event)
{
    // The close box hides the window; the run goes on.
    event->accept();
}
