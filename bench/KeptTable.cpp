/*
 * Makes or reloads the benchmarks' kept synthetic table. The table lives in a throwaway server's
 * kept folder, and two text files beside it hold the name lists fillTable returned. The files are
 * written last, only after a successful fill and the server's stop, so their presence marks a
 * finished table. A later call just reads them back, without starting a server.
 */
#include "KeptTable.h"

#include "Synthetic.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace bench
{

namespace
{
// fillTable adds the row count to this seed, so each table size gets its own data, yet every run
// gets the same data.
const quint32 seed = 20261212;

bool writeLines(const QString& path, const QStringList& lines)
{
    QFile f(path);
    // The lines are joined without a trailing newline, so readLines's split on '\n' returns them
    // one for one.
    return f.open(QIODevice::WriteOnly) && f.write(lines.join(QLatin1Char('\n')).toUtf8()) >= 0;
}

std::optional<QStringList> readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}
} // namespace

QString defaultWork()
{
    return QStringLiteral("/tmp/selvarin-bench");
}

std::optional<KeptTable> keptTable(const QString& work, int rows)
{
    KeptTable table;
    table.folder = QStringLiteral("%1/rows-%2").arg(work).arg(rows);
    const QString namesFile = table.folder + QStringLiteral("/names.txt");
    const QString firstFile = table.folder + QStringLiteral("/by-first-row.txt");
    // Either file missing means an earlier run stopped before finishing, so the whole folder is
    // removed and the server starts from nothing.
    if (!QFile::exists(namesFile) || !QFile::exists(firstFile)) {
        // Half made: made anew.
        QDir(table.folder).removeRecursively();
        std::fprintf(stderr, "making the table of %d rows in %s\n", rows, qPrintable(table.folder));
        const std::unique_ptr<TestServer> kept = TestServer::kept(TestServer::Tuning::Shipped, table.folder);
        TestServer& server = *kept;
        if (!server.isUp()) {
            std::fprintf(stderr, "throwaway server: %s\n", qPrintable(server.error()));
            return std::nullopt;
        }
        try {
            QElapsedTimer timer;
            timer.start();
            store::Connection connection(server.settings());
            store::Query fill(connection);
            // The shape gives effects of 40 to 255 characters that end with a whole word.
            const FilledTable filled = fillTable(fill, rows, {seed, 40, TextEnd::WholeWord});
            table.names = filled.names;
            table.byFirstRow = filled.byFirstRow;
            std::fprintf(stderr, "filled %d rows in %lld s\n", rows, qlonglong(timer.elapsed() / 1000));
        } catch (const store::DbFailure& e) {
            std::fprintf(stderr, "filling: %s\n", qPrintable(e.message()));
            return std::nullopt;
        }
        // The name files are written only after the fill and the server's stop. A run interrupted
        // earlier leaves them missing, so the next call fills the table anew.
        server.stop();
        if (!writeLines(firstFile, table.byFirstRow) || !writeLines(namesFile, table.names))
            return std::nullopt;
        return table;
    }
    const std::optional<QStringList> names = readLines(namesFile);
    const std::optional<QStringList> byFirstRow = readLines(firstFile);
    // A file that exists but cannot be read gives none rather than a new fill.
    if (!names || !byFirstRow)
        return std::nullopt;
    table.names = *names;
    table.byFirstRow = *byFirstRow;
    return table;
}

} // namespace bench
