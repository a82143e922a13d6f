#include "app/TForm1.h"

#include "app/IndexPreparation.h"
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "app/lifecycle/ServerLog.h"
#include "app/lifecycle/ServerRevival.h"
#include "checker/TForm2.h"
#include "store/DbFailure.h"
#include "store/Vzaumod.h"
#include "ui/Guarded.h"
#include "ui/ModalWindows.h"
#include "ui/core/Termination.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>

TForm1::TForm1(const Options& options, ui::Messages& messages, ui::Termination& termination, QWidget* parent)
    : ui::Window<QWidget>({QStringLiteral("Form1"), QString(), {}, QSize(755, 466)}, // 763 x 500 outside
                          parent),
      ZConnection1(store::localSettings()), ZConnection2(store::remoteSettings()), ZQuery1(ZConnection1),
      ZQuery2(ZConnection2), ZTable1(ZConnection1, store::vzaumod::appendTable()), m_options(options),
      m_messages(messages), m_termination(termination)
{

    wwDataSource1 = new store::ResultModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Таблица взаимодействий"));
    DBGrid1->setModel(wwDataSource1);
    DBGrid1->setGeometry(8, 112, 665, 321);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // A request to end the program (a signal of the system among others)
    // ends the start step's waits at once.
    app::ServerLifecycle::Options server = m_options.server;
    server.abandon = [this] { return m_termination.requested(); };
    m_server = std::make_unique<app::ServerLifecycle>(m_options.programFile, m_launcher, ZConnection1,
                                                      ZQuery1, server);
    // A private server that stopped during the run (a full disk stops it at
    // once) is started again before the local connection is opened anew.
    ZConnection1.setRevival([this] {
        if (m_server->socket().isEmpty())
            return false;
        const app::LaunchOutcome outcome =
            app::relaunchServer(m_options.programFile, m_server->socket(), m_launcher);
        if (!outcome.started)
            qCWarning(app::lcServer).noquote() << "the server could not be started again:" << outcome.error;
        return outcome.started;
    });
    ui::guarded(m_messages, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    if (m_server->startStep() == app::ServerLifecycle::StartResult::CheckFailed) {
        qCWarning(app::lcServer, "The local database cannot be reached: %s", qUtf8Printable(checkError()));
        m_messages.tell(ui::MsgKind::Error, m_server->failureMessage());
        m_termination.request();
    }
}

void TForm1::FormDestroy()
{
    ZConnection1.setRevival(nullptr);
    m_server->stopStep();
    // An index build cut short by the end of the program: the server's
    // stop ends its statement.
    if (m_indexBuild) {
        m_indexBuild->wait();
        if (!m_indexBuild->result().built)
            qCInfo(app::lcServer,
                   "The interaction table's index was left unfinished as the program ended (%s); "
                   "the next start builds it",
                   qUtf8Printable(m_indexBuild->result().reason));
        m_indexBuild.reset();
    }
}

bool TForm1::FormShow(TForm2& main)
{
    // A data folder of an earlier build gets the interaction table's index
    // now, at its first start (store/VzaumodIndex.h), with a window that says
    // so; a usable one is left as it is.
    if (!app::prepareInteractionIndex(ZConnection1, m_termination, m_indexBuild))
        return false;
    const bool opened = ui::guarded(m_messages, [&main] { main.openCompletionData(); });
    if (!opened || m_termination.requested())
        return false;
    // Whatever is open above the main window (the news window, a message
    // box, another window of its menu) is closed first.
    m_termination.setAction([&main] {
        ui::closeModalWindows(&main);
        main.endModal();
    });
    main.exec();
    return true;
}

QString TForm1::checkError() const
{
    return m_server->checkError();
}

void TForm1::showHolder(TForm2& main)
{
    if (FormShow(main))
        return;
    if (m_termination.requested())
        return;
    // The main window could not be opened: the holder window is the
    // program's only window, showing the check query's rows. The start step
    // read only the first one: the whole result is read now, and when that
    // fails what was read stays.
    if (ZQuery1.isOpen()) {
        wwDataSource1->load(ZQuery1);
        try {
            ZQuery1.openSql({store::vzaumod::checkStatement()});
            wwDataSource1->load(ZQuery1);
        } catch (const store::DbFailure& e) {
            qCWarning(app::lcServer).noquote() << "the check query's rows could not be read:" << e.message();
        }
    }
    m_termination.setAction([this] {
        ui::closeModalWindows(this);
        m_loop.quit();
    });
    show();
    if (!m_termination.requested())
        m_loop.exec();
    hide();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    m_termination.request();
    event->accept();
}
