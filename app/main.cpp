// Selvarin: the window program.
#include "app/SingleInstance.h"
#include "app/Windows.h"
#include "ui/MessageBoxes.h"
#include "ui/Russian.h"
#include "ui/core/Messages.h"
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
    if (!guard.acquire()) {
        guard.activateRunningCopy();
        return 0;
    }
    QObject::connect(&guard, &app::SingleInstance::activationRequested, &app::bringForward);

    // The title stands over the standard error box for the whole run.
    ui::setApplicationTitle(ui::applicationTitle(programFile));
    // The holder window's caption is empty. Qt puts the application name in
    // place of a window's empty title unless a display name is set; an empty
    // display name keeps it empty and adds nothing to the other captions.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));
    ui::useRussian();

    ui::MessageBoxes messages;
    TForm1::Options options;
    options.programFile = programFile;
    app::Windows windows(options, messages);
    windows.run();
    return 0;
}
