// Selvarin: the window program.
#include "app/SingleInstance.h"
#include "app/Windows.h"
#include "app/lifecycle/EndRequests.h"
#include "ui/MessageBoxes.h"
#include "ui/Russian.h"
#include "ui/core/Messages.h"
#include "ui/core/Termination.h"
#include "ui/icons/AppIcon.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ui::selvarinAppIcon());
    const QString programFile = QCoreApplication::applicationFilePath();

    // Nothing but the guard comes before the windows.
    app::SingleInstance guard(QFileInfo(programFile).fileName());
    const app::SingleInstance::Outcome outcome = guard.acquire();
    if (outcome == app::SingleInstance::Outcome::SecondCopy) {
        guard.activateRunningCopy();
        return 0;
    }
    ui::useRussian();
    if (outcome == app::SingleInstance::Outcome::Refused) {
        ui::MessageBoxes().tell(ui::MsgKind::Error, guard.problem());
        return 1;
    }
    QObject::connect(&guard, &app::SingleInstance::activationRequested, &app::bringForward);

    // The title stands over the standard error box for the whole run.
    ui::setApplicationTitle(ui::applicationTitle(programFile));
    // The holder window's caption is empty. Qt puts the application name in
    // place of a window's empty title unless a display name is set; an empty
    // display name keeps it empty and adds nothing to the other captions.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));

    // The system's requests to end the program end it as "Выход" does,
    // whenever they come.
    ui::Termination termination;
    app::EndRequests endRequests;
    QObject::connect(&endRequests, &app::EndRequests::requested, [&termination] { termination.request(); });

    ui::MessageBoxes messages(&termination);
    TForm1::Options options;
    options.programFile = programFile;
    app::Windows windows(options, messages, termination);
    windows.run();
    return 0;
}
