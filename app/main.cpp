// Selvarin: the window program.
#include "app/SingleInstance.h"
#include "app/Windows.h"
#include "ui/Russian.h"
#include "ui/Ui.h"
#include "ui/WindowSet.h"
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

    ui::setApplicationTitle(ui::applicationTitle(programFile));
    QCoreApplication::setApplicationName(ui::applicationTitle());
    // The holder window's caption is empty. Qt puts the application name in
    // place of a window's empty title unless a display name is set; an empty
    // display name keeps it empty and adds nothing to the other captions.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));
    ui::useRussian();

    TForm1::Options options;
    options.programFile = programFile;
    app::createWindows(options);
    if (!ui::terminationRequested())
        ui::windows().Form1->showHolder();
    app::destroyWindows();
    return 0;
}
