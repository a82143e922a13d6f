// Wall time of the interaction calculation over synthetic interaction tables
// of 10,000, 100,000 and 1,000,000 rows, on a server started with the shipped
// option file's settings (engine, caches), so that the figures are those of
// the program as it ships.
//
// The calculation gathers, in one scan, the rows whose mnn1 contains a
// selected name into a temporary table and asks the pair and warning queries
// of those; it keeps them for the next calculation while the table is
// unchanged. A first calculation therefore costs one scan of the whole table
// with one LIKE per selected name, plus its pair and warning queries over a
// few hundred rows; a recalculation only the latter; a 21st medicine added at
// the end one more scan for its warning, and put first one more scan that
// adds its candidates to the kept ones. For comparison the same 20
// medicines are also calculated the plain way: every pair and warning query
// of the whole table (at 1,000,000 rows only with --plain: about half a
// minute a run).
//
// "First calculation" starts in a new session (no candidates kept) with an
// empty query cache. The start figure is what follows the fixed 2500 ms wait
// before the main window shows: the check query's first row and the read of
// the completion data (every mnn1, read as the rows arrive and kept as
// distinct values); bench_start times the whole start of the real program.
//
// Besides the wall time the server's own CPU time is given: the machine is
// shared, and the CPU time shows what the statements cost when the cores are
// busy with other work. Resident memory of this process (the client) and of
// the server follow per table size. The figures are printed as markdown tables.
//
//   bench_calculation [--plain] [ROWS ...]      (ROWS: 10000 100000 1000000 by default)
#include "Figures.h"
#include "Synthetic.h"
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/Vzaumod.h"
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
// Measured runs per configuration: as many as fit into this budget, within the bounds.
const double budgetMs = 20000;
const int minRuns = 3;
const int maxRuns = 9;
// A plain calculation over a million rows takes about half a minute.
const int plainRowsByDefault = 100000;

// `count` different names out of `names`, always the same for the same arguments.
QStringList selection(const QStringList& names, int count)
{
    QRandomGenerator rng(seed ^ quint32(count * 7919 + names.size()));
    QStringList pool = names;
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
    const Row row{rows, what, 0, 0, runs, median(wall), median(cpu), median(client), target};
    std::fprintf(stderr, "%d rows, %s: %d runs, median %.1f ms wall, %.1f ms server CPU\n", rows,
                 qPrintable(what), runs, row.wallMs, row.cpuMs);
    return row;
}

QString target(int rows, const QString& what)
{
    const bool first20 = what.startsWith(QStringLiteral("first calculation, 20"));
    if (rows == 1000000) {
        if (first20)
            return QStringLiteral("≤ 500");
        if (what.startsWith(QStringLiteral("first calculation, 40")))
            return QStringLiteral("≤ 1500");
        if (what.startsWith(QStringLiteral("recalculation")))
            return QStringLiteral("≤ 100");
        if (what.startsWith(QStringLiteral("a 21st")))
            return QStringLiteral("≤ 300");
        if (what.startsWith(QStringLiteral("start")))
            return QStringLiteral("≤ 700 (3.2 s − 2.5 s, windows included)");
    }
    if (rows == 100000) {
        if (first20)
            return QStringLiteral("≤ 100");
        if (what.startsWith(QStringLiteral("first calculation, 40")))
            return QStringLiteral("≤ 6000");
        if (what.startsWith(QStringLiteral("recalculation")))
            return QStringLiteral("≤ 100");
        if (what.startsWith(QStringLiteral("a 21st")))
            return QStringLiteral("≤ 400");
        if (what.startsWith(QStringLiteral("start")))
            return QStringLiteral("≤ 300 (2.8 s − 2.5 s)");
    }
    if (rows == 10000 && what.startsWith(QStringLiteral("first calculation, 10")))
        return QStringLiteral("≤ 60");
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> tableSizes;
    bool plainAlways = false;
    for (const QString& arg : app.arguments().mid(1)) {
        bool ok = false;
        const int rows = arg.toInt(&ok);
        if (arg == QStringLiteral("--plain")) {
            plainAlways = true;
        } else if (ok && rows >= 1000) {
            tableSizes << rows;
        } else {
            std::fprintf(stderr, "usage: bench_calculation [--plain] [ROWS ...]\n");
            return 2;
        }
    }
    if (tableSizes.isEmpty())
        tableSizes = {10000, 100000, 1000000};
    const QString startLoad = loadAverage();

    TestServer server(TestServer::Tuning::Shipped);
    if (!server.isUp()) {
        std::fprintf(stderr, "test server is not up: %s\n", qPrintable(server.error()));
        return 1;
    }

    QList<Row> table;
    QList<Memory> memory;
    QStringList settings;
    QString version, engine;
    bool linesDiffer = false;
    try {
        auto connection = std::make_unique<store::Connection>(server.settings());
        store::Query settingsQuery(*connection);

        version = scalar(settingsQuery, QStringLiteral("select version()"));
        engine =
            scalar(settingsQuery,
                   QStringLiteral("select concat(engine, ' ', create_options) from information_schema.tables "
                                  "where table_schema = 'adverse_l' and table_name = 'vzaumod'"));
        for (const char* variable : {"query_cache_type", "query_cache_size", "aria_pagecache_buffer_size",
                                     "max_heap_table_size", "innodb_buffer_pool_size"}) {
            QString value = scalar(settingsQuery, QStringLiteral("select @@%1").arg(QLatin1String(variable)));
            if (value.size() > 6 && value.toLongLong() % (1024 * 1024) == 0)
                value = QString::number(value.toLongLong() / (1024 * 1024)) + QStringLiteral("M");
            settings << QLatin1String(variable) + QLatin1Char('=') + value;
        }

        for (const int rows : tableSizes) {
            QElapsedTimer fillTimer;
            fillTimer.start();
            store::Query fill(*connection);
            const QStringList names =
                bench::fillTable(fill, rows, {seed, 60, bench::TextEnd::AtLength}).names;
            fill.close();
            std::fprintf(stderr, "filled %d rows, %lld distinct names, in %lld ms\n", rows,
                         qlonglong(names.size()), qlonglong(fillTimer.elapsed()));

            // The server comes up from its data folder as at a start.
            QElapsedTimer serverTimer;
            connection.reset();
            serverTimer.start();
            const QString why = server.restart();
            if (!why.isEmpty()) {
                std::fprintf(stderr, "restart failed: %s\n", qPrintable(why));
                return 1;
            }
            std::fprintf(stderr, "server start on %d rows: %.0f ms (within the fixed 2500 ms wait)\n", rows,
                         ms(serverTimer));
            connection = std::make_unique<store::Connection>(server.settings());
            const qint64 pid = server.pid();
            store::Query pairQuery(*connection);
            store::Query warningQuery(*connection);
            store::Query admin(*connection);
            checker::Calculation calculation(pairQuery, warningQuery);
            checker::Calculation plain(pairQuery, warningQuery, Strategy::Plain);

            // A new session, as after a start: no candidates kept, nothing in the query cache.
            const auto freshStart = [&] {
                pairQuery.close();
                warningQuery.close();
                admin.close();
                connection->close();
                admin.execSql({QStringLiteral("reset query cache")});
            };
            QStringList result;
            const auto calculate = [&](checker::Calculation& c, const QStringList& selected) {
                result = c.run(selected).lines;
            };
            const auto add = [&](Row row, const checker::Calculation& c) {
                row.tableStatements = c.statistics().tableStatements;
                row.candidateStatements = c.statistics().candidateStatements;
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
            // candidates are added to the kept ones by a scan for it alone.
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
            memory.append({rows, memoryMiB("VmRSS:"), memoryMiB("VmHWM:"), memoryMiB(pid, "VmRSS:"),
                           memoryMiB(pid, "VmHWM:")});

            {
                // The same reads as the start step's connection check and the
                // main window's completion data.
                store::Query check(*connection);
                const QString what =
                    QStringLiteral("start: check query + completion data (after the 2500 ms wait)");
                table.append(measure(pid, rows, what, target(rows, what), freshStart, [&] {
                    check.openSql({store::vzaumod::checkFirstRowStatement()});
                    const store::DistinctValues values =
                        store::RowStream::distinctValues(*connection, store::vzaumod::completionStatement());
                    if (values.rowCount() != rows)
                        std::fprintf(stderr, "the completion data hold %d rows\n", values.rowCount());
                }));
                table.last().tableStatements = 2;
            }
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
    print(QStringLiteral("Table: synthetic vzaumod, rows/20 distinct names, effects 60-255 letters, "
                         "~2% alias and ~2% warning rows"));
    print(QString());
    print(
        QStringLiteral("| Rows | Case | Statements over the whole table | Over candidate rows | Runs | "
                       "Median wall (ms) | Median server CPU (ms) | Median client CPU (ms) | Target (ms) |"));
    print(QStringLiteral("|---:|---|---:|---:|---:|---:|---:|---:|---|"));
    for (const Row& row : table) {
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
                  .arg(thousands(row.rows), row.what, QString::number(row.tableStatements),
                       QString::number(row.candidateStatements), QString::number(row.runs),
                       QString::number(row.wallMs, 'f', 1), QString::number(row.cpuMs, 'f', 0),
                       QString::number(row.clientMs, 'f', 0), row.target));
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
