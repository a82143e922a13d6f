// Wall time of the interaction calculation over synthetic interaction tables
// (by default of 1,000,000, 3,000,000 and 10,000,000 rows: rows/20 names,
// effects of 40 to 255 characters, kept between runs, see KeptTable.h), on a
// server started with the shipped option file's settings (engine, caches),
// so that the figures are those of the program as it ships.
//
// A data folder made without the table's index is indexed first, as the
// program does at its first start on it (--rebuild-index drops the index and
// builds it again): the time is printed. Then, with the index:
//
// - the reads that follow the fixed 2500 ms wait at start-up: the check
//   query's first row and the completion data (the index's names of mnn1);
// - a first calculation of 5, 10, 20 and 40 medicines, and of 20 with a broad
//   name among them (the salt word "натрия", in about 3 % of the names)
//   first, in the middle and last: in a new session (no candidates kept)
//   with an empty query cache, the table's names read at the start kept;
// - a recalculation of the same 20, a 21st added at the end or put first;
// - the main window's two lookups (is a name in the table, is it an alias);
// - for comparison the same 20 medicines the plain way, every pair and
//   warning query of the whole table (only up to 100,000 rows, or with
//   --plain: a plain calculation over 10,000,000 rows takes minutes), and
//   their lines against the fast way's.
//
// Besides the wall time the server's own CPU time is given: the machine is
// shared, and the CPU time shows what the statements cost when the cores are
// busy with other work. Resident memory of this process (the client) and of
// the server follow per table size. The figures are printed as markdown tables.
//
//   bench_calculation [--plain] [--rebuild-index] [--work FOLDER] [ROWS ...]
#include "Figures.h"
#include "KeptTable.h"
#include "Synthetic.h"
#include "checker/calc/Calculation.h"
#include "checker/calc/Completion.h"
#include "checker/calc/NameLookup.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/DiskSpace.h"
#include "store/NameIndex.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using bench::cpuModel;
using bench::cpuMs;
using bench::loadAverage;
using bench::median;
using bench::memoryMiB;
using bench::ms;
using bench::print;
using bench::thousands;
using Strategy = checker::Calculation::Strategy;

namespace
{

const int medicineCounts[] = {5, 10, 20, 40};
const quint32 seed = 20240517;
// In about 3 % of the names.
const QString broadName = QStringLiteral("натрия");
// Measured runs per configuration: as many as fit into this budget, within the bounds.
const double budgetMs = 20000;
const int minRuns = 3;
const int maxRuns = 9;
// A plain calculation over a million rows takes about half a minute.
const int plainRowsByDefault = 100000;

// `count` different names out of `names` (none with the broad word), always
// the same for the same arguments.
QStringList selection(const QStringList& names, int count)
{
    QRandomGenerator rng(seed ^ quint32(count * 7919 + names.size()));
    QStringList pool;
    for (const QString& name : names) {
        if (!name.contains(broadName, Qt::CaseInsensitive))
            pool << name;
    }
    QStringList chosen;
    for (int i = 0; i < count; ++i)
        chosen.append(pool.takeAt(int(rng.bounded(pool.size()))));
    return chosen;
}

QString scalar(store::Query& query, const QString& sql)
{
    query.openSql({sql});
    const QString value = query.field(0);
    query.close();
    return value;
}

struct Row {
    int rows;
    QString what;
    int tableStatements;
    int candidateStatements;
    int keyedStatements;
    int runs;
    double wallMs;
    double cpuMs;
    double clientMs;
    QString target;
};

struct Memory {
    int rows;
    double clientMiB;
    double clientPeakMiB;
    double serverMiB;
    double serverPeakMiB;
};

// Times `step` (after `prepare`, untimed) as often as the budget allows.
template <typename Prepare, typename Step>
Row measure(qint64 pid, int rows, const QString& what, const QString& target, Prepare prepare, Step step,
            int most = maxRuns)
{
    QList<double> wall, cpu, client;
    int runs = most;
    for (int r = 0; r < runs; ++r) {
        prepare();
        const double cpu0 = cpuMs(pid);
        const double client0 = cpuMs(getpid());
        QElapsedTimer timer;
        timer.start();
        step();
        wall.append(ms(timer));
        cpu.append(cpuMs(pid) - cpu0);
        client.append(cpuMs(getpid()) - client0);
        if (r == 0)
            runs = std::clamp(int(budgetMs / std::max(wall.first(), 1.0)), std::min(minRuns, most), most);
    }
    const Row row{rows, what, 0, 0, 0, runs, median(wall), median(cpu), median(client), target};
    std::fprintf(stderr, "%d rows, %s: %d runs, median %.1f ms wall, %.1f ms server CPU\n", rows,
                 qPrintable(what), runs, row.wallMs, row.cpuMs);
    return row;
}

QString target(int rows, const QString& what)
{
    const bool first20 = what == QStringLiteral("first calculation, 20 medicines");
    if (rows == 10000000) {
        if (first20)
            return QStringLiteral("≤ 250");
        if (what.startsWith(QStringLiteral("first calculation, 40")))
            return QStringLiteral("≤ 500");
        if (what.startsWith(QStringLiteral("first calculation, 20 with")))
            return QStringLiteral("≤ 500 (twice the 20)");
        if (what.startsWith(QStringLiteral("recalculation")))
            return QStringLiteral("≤ 50");
        if (what.startsWith(QStringLiteral("a 21st")))
            return QStringLiteral("≤ 100");
        if (what.startsWith(QStringLiteral("start")))
            return QStringLiteral("≤ 700 (3.2 s − 2.5 s, windows included)");
    }
    if (rows == 1000000 && first20)
        return QStringLiteral("≤ 50");
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> tableSizes;
    bool plainAlways = false;
    bool rebuildIndex = false;
    QString work = bench::defaultWork();
    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        bool ok = false;
        const int rows = arg.toInt(&ok);
        if (arg == QStringLiteral("--plain")) {
            plainAlways = true;
        } else if (arg == QStringLiteral("--rebuild-index")) {
            rebuildIndex = true;
        } else if (arg == QStringLiteral("--work") && !args.isEmpty()) {
            work = args.takeFirst();
        } else if (ok && rows >= 1000) {
            tableSizes << rows;
        } else {
            std::fprintf(stderr,
                         "usage: bench_calculation [--plain] [--rebuild-index] [--work FOLDER] [ROWS ...]\n");
            return 2;
        }
    }
    if (tableSizes.isEmpty())
        tableSizes = {1000000, 3000000, 10000000};
    const QString startLoad = loadAverage();

    QList<Row> table;
    QList<Memory> memory;
    QStringList settings;
    QStringList builds;
    QString version, engine;
    bool linesDiffer = false;
    try {
        for (const int rows : tableSizes) {
            const std::optional<bench::KeptTable> kept = bench::keptTable(work, rows);
            if (!kept)
                return 1;
            const QStringList& names = kept->names;

            // The server comes up from its data folder as at a start.
            QElapsedTimer serverTimer;
            serverTimer.start();
            const std::unique_ptr<TestServer> running =
                TestServer::kept(TestServer::Tuning::Shipped, kept->folder);
            TestServer& server = *running;
            if (!server.isUp()) {
                std::fprintf(stderr, "test server is not up: %s\n", qPrintable(server.error()));
                return 1;
            }
            std::fprintf(stderr, "server start on %d rows: %.0f ms (within the fixed 2500 ms wait)\n", rows,
                         ms(serverTimer));
            auto connection = std::make_unique<store::Connection>(server.settings());
            store::Query settingsQuery(*connection);
            if (version.isEmpty()) {
                version = scalar(settingsQuery, QStringLiteral("select version()"));
                for (const char* variable :
                     {"query_cache_type", "query_cache_size", "aria_pagecache_buffer_size",
                      "max_heap_table_size", "innodb_buffer_pool_size"}) {
                    QString value =
                        scalar(settingsQuery, QStringLiteral("select @@%1").arg(QLatin1String(variable)));
                    if (value.size() > 6 && value.toLongLong() % (1024 * 1024) == 0)
                        value = QString::number(value.toLongLong() / (1024 * 1024)) + QStringLiteral("M");
                    settings << QLatin1String(variable) + QLatin1Char('=') + value;
                }
            }
            engine = scalar(
                settingsQuery,
                QStringLiteral("select concat(engine, ' ', create_options) from information_schema.tables "
                               "where table_schema = 'adverse_l' and table_name = 'vzaumod'"));
            settingsQuery.close();

            // The index, as the program's first start on an earlier build's data folder makes it.
            namespace vindex = store::vzaumod::index;
            if (rebuildIndex)
                vindex::drop(*connection);
            const vindex::Build build = vindex::ensure(*connection, store::freeSpace(server.dataDir()));
            if (!build.built) {
                std::fprintf(stderr, "the index could not be built: %s\n", qPrintable(build.reason));
                return 1;
            }
            if (!build.wasUsable)
                builds << QStringLiteral("| %1 | %2 | %3 | %4 |")
                              .arg(thousands(rows), QString::number(build.totalMs / 1000.0, 'f', 1),
                                   QString::number(build.rewriteMs / 1000.0, 'f', 1), loadAverage());
            if (!vindex::read(*connection).pristine)
                std::fprintf(stderr, "the index does not know every row's position\n");

            const qint64 pid = server.pid();
            store::Query pairQuery(*connection);
            store::Query warningQuery(*connection);
            store::Query admin(*connection);
            store::TableNames tableNames;
            checker::Calculation calculation(pairQuery, warningQuery, Strategy::Candidates, &tableNames);
            checker::Calculation plain(pairQuery, warningQuery, Strategy::Plain);

            // A new session, as after a start: no candidates kept, nothing in
            // the query cache; the names read at the start are kept.
            const auto freshStart = [&] {
                pairQuery.close();
                warningQuery.close();
                admin.close();
                connection->close();
                admin.execSql({QStringLiteral("reset query cache")});
            };
            {
                // The same reads as the start step's connection check and the
                // main window's completion data.
                store::Query check(*connection);
                const QString what =
                    QStringLiteral("start: check query + completion data (after the 2500 ms wait)");
                table.append(measure(
                    pid, rows, what, target(rows, what),
                    [&] {
                        freshStart();
                        tableNames = store::TableNames();
                    },
                    [&] {
                        check.openSql({store::vzaumod::checkFirstRowStatement()});
                        const store::DistinctValues values = checker::completionData(*connection, tableNames);
                        if (values.rowCount() != rows)
                            std::fprintf(stderr, "the completion data hold %d rows\n", values.rowCount());
                    }));
                table.last().tableStatements = 1;
            }

            QStringList result;
            const auto calculate = [&](checker::Calculation& c, const QStringList& selected) {
                result = c.run(selected).lines;
            };
            const auto add = [&](Row row, const checker::Calculation& c) {
                row.tableStatements = c.statistics().tableStatements;
                row.candidateStatements = c.statistics().candidateStatements;
                row.keyedStatements = c.statistics().keyedStatements;
                table.append(row);
            };

            for (const int n : medicineCounts) {
                const QStringList selected = selection(names, n);
                const QString what = QStringLiteral("first calculation, %1 medicines").arg(n);
                add(measure(pid, rows, what, target(rows, what), freshStart,
                            [&] { calculate(calculation, selected); }),
                    calculation);
            }
            const QStringList twenty = selection(names, 20);
            {
                store::Query count(*connection);
                const QString broadRows =
                    scalar(count, QStringLiteral("select count(*) from `vzaumod` where `mnn1` like '%") +
                                      broadName + QStringLiteral("%'"));
                std::fprintf(stderr, "%d rows: \"%s\" is in %s of them\n", rows, qPrintable(broadName),
                             qPrintable(broadRows));
                for (const auto& [where, at] :
                     QList<std::pair<QString, int>>{{QStringLiteral("first"), 0},
                                                    {QStringLiteral("in the middle"), 10},
                                                    {QStringLiteral("last"), 20}}) {
                    QStringList selected = twenty;
                    selected.insert(at, broadName);
                    selected.removeAt(at == 20 ? 0 : 20);
                    const QString what = QStringLiteral("first calculation, 20 with \"%1\" %2 (%3 rows)")
                                             .arg(broadName, where, broadRows);
                    add(measure(pid, rows, what, target(rows, what), freshStart,
                                [&] { calculate(calculation, selected); }),
                        calculation);
                }
            }

            QStringList twentyOne = twenty;
            for (const QString& name : selection(names, 21)) {
                if (!twenty.contains(name)) {
                    twentyOne.append(name);
                    break;
                }
            }
            if (plainAlways || rows <= plainRowsByDefault) {
                const QString what = QStringLiteral("first calculation, 20 medicines, plain statements");
                add(measure(
                        pid, rows, what, QString(), freshStart, [&] { calculate(plain, twenty); },
                        rows > plainRowsByDefault ? 1 : maxRuns),
                    plain);
                const QStringList plainLines = result;
                calculate(calculation, twenty);
                if (result != plainLines) {
                    std::fprintf(stderr, "%d rows: the lines of the two ways differ\n", rows);
                    linesDiffer = true;
                }
            }

            freshStart();
            calculate(calculation, twenty);
            const QString again = QStringLiteral("recalculation, the same 20");
            add(measure(
                    pid, rows, again, target(rows, again), [] {}, [&] { calculate(calculation, twenty); }),
                calculation);
            const QString added = QStringLiteral("a 21st added to 20 calculated");
            add(measure(
                    pid, rows, added, target(rows, added),
                    [&] {
                        freshStart();
                        calculate(calculation, twenty);
                    },
                    [&] { calculate(calculation, twentyOne); }),
                calculation);
            // Put first, the new name is the first of 20 pairs: its
            // candidates are added to the kept ones.
            const QStringList putFirst = QStringList{twentyOne.last()} + twenty;
            const QString first = QStringLiteral("a 21st put first in 20 calculated");
            add(measure(
                    pid, rows, first, target(rows, first),
                    [&] {
                        freshStart();
                        calculate(calculation, twenty);
                    },
                    [&] { calculate(calculation, putFirst); }),
                calculation);

            // The main window's lookups: "Добавить в список" and leaving the search box.
            {
                checker::NameLookup lookup(pairQuery, warningQuery, &tableNames);
                const QString name = twenty.first();
                table.append(measure(pid, rows, QStringLiteral("is \"%1\" in the table").arg(name), QString(),
                                     freshStart, [&] { (void)lookup.inTable(name); }));
                table.append(measure(pid, rows, QStringLiteral("is \"%1\" in the table").arg(broadName),
                                     QString(), freshStart, [&] { (void)lookup.inTable(broadName); }));
                table.append(measure(pid, rows, QStringLiteral("is \"%1\" an alias").arg(name), QString(),
                                     freshStart, [&] { (void)lookup.heldName(name); }));
            }
            memory.append({rows, memoryMiB("VmRSS:"), memoryMiB("VmHWM:"), memoryMiB(pid, "VmRSS:"),
                           memoryMiB(pid, "VmHWM:")});
            pairQuery.close();
            warningQuery.close();
            admin.close();
            connection.reset();
            server.stop();
        }
    } catch (const store::DbFailure& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    }

    print(QStringLiteral("Machine: %1, nproc %2; load average at start %3, at end %4")
              .arg(cpuModel(), QString::number(QThread::idealThreadCount()), startLoad, loadAverage()));
    print(QStringLiteral("MariaDB: %1, started with the tuning of app/dist/my.cnf").arg(version));
    print(QStringLiteral("vzaumod: %1").arg(engine));
    print(QStringLiteral("Settings: %1").arg(settings.join(QStringLiteral(", "))));
    print(QStringLiteral("Table: synthetic vzaumod, rows/20 distinct names, effects 40-255 letters, "
                         "~2% alias and ~2% warning rows"));
    print(QString());
    if (!builds.isEmpty()) {
        print(QStringLiteral(
            "| Rows | Index built (s) | of it rewriting the table (s) | Load average after |"));
        print(QStringLiteral("|---:|---:|---:|---|"));
        for (const QString& line : builds)
            print(line);
        print(QString());
    }
    print(QStringLiteral(
        "| Rows | Case | Statements over the whole table | Through the index | Over candidate rows | "
        "Runs | Median wall (ms) | Median server CPU (ms) | Median client CPU (ms) | Target (ms) |"));
    print(QStringLiteral("|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"));
    for (const Row& row : table) {
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |")
                  .arg(thousands(row.rows), row.what, QString::number(row.tableStatements),
                       QString::number(row.keyedStatements), QString::number(row.candidateStatements),
                       QString::number(row.runs), QString::number(row.wallMs, 'f', 1),
                       QString::number(row.cpuMs, 'f', 0), QString::number(row.clientMs, 'f', 0))
                  .arg(row.target));
    }
    print(QString());
    print(QStringLiteral("| Rows | Client resident (MiB) | Client peak (MiB) | Server resident (MiB) | "
                         "Server peak (MiB) |"));
    print(QStringLiteral("|---:|---:|---:|---:|---:|"));
    for (const Memory& m : memory) {
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                  .arg(thousands(m.rows), QString::number(m.clientMiB, 'f', 1),
                       QString::number(m.clientPeakMiB, 'f', 1), QString::number(m.serverMiB, 'f', 1),
                       QString::number(m.serverPeakMiB, 'f', 1)));
    }
    if (linesDiffer) {
        print(QStringLiteral("The lines of the plain statements and of the candidate rows differ."));
        return 1;
    }
    return 0;
}
