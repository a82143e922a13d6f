// selvarin-check NAME...: the interaction calculation from the command line.
// Runs the program's whole start step from its own folder (option file,
// server start, wait, connection check), prints the result lines for the
// names given, and stops the server again.
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ServerCommands.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QCoreApplication>
#include <QTextStream>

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
    app::DetachedLauncher launcher;
    app::ServerLifecycle server(QCoreApplication::applicationFilePath(), launcher, local, check);

    int status = 0;
    try {
        if (server.startStep() == app::ServerLifecycle::StartResult::CheckFailed) {
            err << app::databaseFailureMessage() << '\n' << server.checkError() << '\n';
            status = 1;
        }
    } catch (const app::OptionFileError& e) {
        // As in the program: reported, and the work goes on with whatever
        // server answers on the port.
        err << e.message() << '\n';
    }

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
    return status;
}
