// Wall time of the interaction calculation over synthetic interaction tables,
// on a server started with the shipped option file's settings (engine,
// caches), so that the figures are those of the program as it ships.
//
// Every pair and every warning is its own statement, each a LIKE match over
// the whole table, so the time of a first calculation grows with the number
// of statements (n(n-1)/2 + n for n medicines) times the size of the table.
// A recalculation repeats the statements byte for byte and is answered by the
// server's query cache; adding one medicine asks only its n new statements
// anew. The start figure is what follows the fixed 2500 ms wait before the
// main window shows: the check query over the whole table and the read of the
// completion data (every mnn1).
//
// Besides the wall time the server's own CPU time is given: the machine is
// shared, and the CPU time shows what the statements cost when the cores are
// busy with other work. The figures are printed as a markdown table.
#include "Figures.h"
#include "Synthetic.h"
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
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
using bench::ms;
using bench::print;
using bench::thousands;

namespace
{

const int tableSizes[] = {10000, 100000};
const int medicineCounts[] = {5, 10, 20, 40};
const quint32 seed = 20240517;
// Measured runs per configuration: as many as fit into this budget, within the bounds.
const double budgetMs = 20000;
const int minRuns = 3;
const int maxRuns = 9;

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
    query.close();
    query.clearSql();
    query.addLine(sql);
    query.open();
    return query.field(0);
}

struct Row {
    int rows;
    QString what;
    int statements;
    int runs;
    double wallMs;
    double cpuMs;
    double clientMs;
    QString target;
};

// Times `step` (after `prepare`, untimed) as often as the budget allows.
template <typename Prepare, typename Step>
Row measure(qint64 pid, int rows, const QString& what, int statements, const QString& target, Prepare prepare,
            Step step)
{
    QList<double> wall, cpu, client;
    int runs = maxRuns;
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
            runs = std::clamp(int(budgetMs / std::max(wall.first(), 1.0)), minRuns, maxRuns);
    }
    const Row row{rows, what, statements, runs, median(wall), median(cpu), median(client), target};
    std::fprintf(stderr, "%d rows, %s: %d runs, median %.1f ms wall, %.1f ms server CPU\n", rows,
                 qPrintable(what), runs, row.wallMs, row.cpuMs);
    return row;
}

void exec(store::Query& query, const QString& sql)
{
    query.close();
    query.clearSql();
    query.addLine(sql);
    query.execSql();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString startLoad = loadAverage();

    TestServer server(TestServer::Tuning::Shipped);
    if (!server.isUp()) {
        std::fprintf(stderr, "test server is not up: %s\n", qPrintable(server.error()));
        return 1;
    }

    QList<Row> table;
    QStringList settings;
    QString version, engine;
    try {
        auto connection = std::make_unique<store::Connection>(server.settings());
        store::Query settingsQuery(*connection);

        version = scalar(settingsQuery, QStringLiteral("select version()"));
        engine =
            scalar(settingsQuery,
                   QStringLiteral("select concat(engine, ' ', create_options) from information_schema.tables "
                                  "where table_schema = 'adverse_l' and table_name = 'vzaumod'"));
        for (const char* variable :
             {"query_cache_type", "query_cache_size", "query_cache_limit", "query_cache_min_res_unit",
              "aria_pagecache_buffer_size", "innodb_buffer_pool_size", "innodb_flush_log_at_trx_commit"}) {
            QString value = scalar(settingsQuery, QStringLiteral("select @@%1").arg(QLatin1String(variable)));
            if (value.size() > 6 && value.toLongLong() % (1024 * 1024) == 0)
                value = QString::number(value.toLongLong() / (1024 * 1024)) + QStringLiteral("M");
            settings << QLatin1String(variable) + QLatin1Char('=') + value;
        }

        settingsQuery.close();

        for (const int rows : tableSizes) {
            QElapsedTimer fillTimer;
            fillTimer.start();
            store::Query fill(*connection);
            const QStringList names =
                bench::fillTable(fill, rows, {seed, 60, bench::TextEnd::AtLength}).names;
            fill.close();
            std::fprintf(stderr, "filled %d rows, %lld distinct names, in %lld ms\n", rows,
                         qlonglong(names.size()), qlonglong(fillTimer.elapsed()));

            // Start: the server comes up from its data folder within the
            // fixed wait; then the check query and the completion data.
            QElapsedTimer serverTimer;
            connection.reset();
            serverTimer.start();
            const QString why = server.restart();
            const double serverStartMs = ms(serverTimer);
            if (!why.isEmpty()) {
                std::fprintf(stderr, "restart failed: %s\n", qPrintable(why));
                return 1;
            }
            std::fprintf(stderr, "server start on %d rows: %.0f ms (within the fixed 2500 ms wait)\n", rows,
                         serverStartMs);
            connection = std::make_unique<store::Connection>(server.settings());
            const qint64 pid = server.pid();
            store::Query check(*connection);
            store::Query completion(*connection);
            store::Query pairQuery(*connection);
            store::Query warningQuery(*connection);
            store::Query admin(*connection);
            checker::Calculation calculation(pairQuery, warningQuery);
            const auto resetCache = [&] { exec(admin, QStringLiteral("reset query cache")); };

            // The same reads as the holder window's check query and the main
            // window's completion data, through the same statement objects.
            int completionRows = 0;
            table.append(measure(
                pid, rows, QStringLiteral("start: check query + completion data (after the 2500 ms wait)"), 2,
                QStringLiteral("≤ 300 (2.8 s − 2.5 s)"), resetCache, [&] {
                    check.openSql({store::vzaumod::checkStatement()});
                    completion.openSql({store::vzaumod::completionStatement()});
                    QStringList values;
                    values.reserve(completion.recordCount());
                    for (; !completion.eof(); completion.next())
                        values.append(completion.field(0));
                    completion.first();
                    completionRows = int(values.size());
                }));
            check.close();
            completion.close();
            if (completionRows != rows)
                std::fprintf(stderr, "completion read %d rows, not %d\n", completionRows, rows);

            QStringList result;
            const auto calculate = [&](const QStringList& selected) {
                result = calculation.run(selected).lines;
            };
            const auto statements = [](int n) { return n * (n - 1) / 2 + n; };
            const auto targetFor = [rows](int n) -> QString {
                if (rows == 100000 && n == 20)
                    return QStringLiteral("≤ 1500");
                if (rows == 100000 && n == 40)
                    return QStringLiteral("≤ 6000");
                if (rows == 10000 && n == 10)
                    return QStringLiteral("≤ 60");
                return QString();
            };

            for (const int n : medicineCounts) {
                const QStringList selected = selection(names, n);
                table.append(measure(pid, rows, QStringLiteral("first calculation, %1 medicines").arg(n),
                                     statements(n), targetFor(n), resetCache, [&] { calculate(selected); }));
            }

            const QStringList twenty = selection(names, 20);
            QStringList twentyOne = twenty;
            for (const QString& name : selection(names, 21)) {
                if (!twenty.contains(name)) {
                    twentyOne.append(name);
                    break;
                }
            }
            calculate(twenty);
            table.append(measure(
                pid, rows, QStringLiteral("recalculation, the same 20"), 0,
                rows == 100000 ? QStringLiteral("≤ 100") : QString(), [] {}, [&] { calculate(twenty); }));
            table.append(measure(
                pid, rows, QStringLiteral("a 21st added to 20 calculated"), 21,
                rows == 100000 ? QStringLiteral("≤ 400") : QString(),
                [&] {
                    resetCache();
                    calculate(twenty);
                },
                [&] { calculate(twentyOne); }));
        }
    } catch (const store::DbError& e) {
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
    print(QStringLiteral("| Rows | Case | Statements asked anew | Runs | Median wall (ms) | "
                         "Median server CPU (ms) | Median client CPU (ms) | Target (ms) |"));
    print(QStringLiteral("|---:|---|---:|---:|---:|---:|---:|---|"));
    for (const Row& row : table) {
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                  .arg(thousands(row.rows), row.what, QString::number(row.statements),
                       QString::number(row.runs), QString::number(row.wallMs, 'f', 1),
                       QString::number(row.cpuMs, 'f', 0), QString::number(row.clientMs, 'f', 0),
                       row.target));
    }
    return 0;
}
