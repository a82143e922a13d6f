// selvarin-check NAME...: the interaction calculation from the command line.
// Runs the program's whole start step from its own folder (option file,
// server start, wait, connection check), prints the result lines for the
// names given, and stops the server again. It ends once its server has let
// go of the data folder, so that the next run can start a server at once.
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ServerCommands.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QCoreApplication>
#include <QTextStream>

namespace
{
// How long the check waits for its server to end after the stop command. A
// server lets go of its data folder a fraction of a second after the command
// on an idle machine, a few seconds with large tables on a busy one.
constexpr quint32 stopWaitMs = 60000;
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    const QStringList names = QCoreApplication::arguments().mid(1);
    if (names.isEmpty() || names.first() == QLatin1String("--help")) {
        err << "usage: selvarin-check NAME...\n"
               "Prints the interactions of the medicines named, as the program's calculation finds them.\n";
        return 2;
    }

    store::Connection local(store::localSettings());
    store::Query check(local);
    app::SystemLauncher launcher;
    app::ServerLifecycle server(QCoreApplication::applicationFilePath(), launcher, local, check);

    int status = 0;
    try {
        if (server.startStep() == app::ServerLifecycle::StartResult::CheckFailed) {
            err << server.failureMessage() << '\n';
            if (!server.checkError().isEmpty())
                err << server.checkError() << '\n';
            status = 1;
        }
    } catch (const app::OptionFileFailure& e) {
        // As in the program: reported, and the work goes on with the
        // folder's own server if it runs (the connection reaches no other).
        err << e.message() << '\n';
    }
    // Before the calculation's own messages, which go straight to the log.
    err.flush();

    if (status == 0) {
        store::Query pairs(local);
        store::Query warnings(local);
        QStringList result;
        try {
            result = checker::Calculation(pairs, warnings).run(names).lines;
        } catch (const checker::CalculationFailure& e) {
            // The lines appended before the failure are printed as the window shows them.
            err << e.message() << '\n';
            result = e.partial().lines;
            status = 1;
        }
        for (const QString& line : result)
            out << line << '\n';
        out.flush();
    }

    server.stopStep();
    if (!server.waitServerGone(stopWaitMs)) {
        err << "The database server of " << QCoreApplication::applicationDirPath() << " has not ended within "
            << stopWaitMs / 1000 << " s.\n";
    }
    return status;
}
