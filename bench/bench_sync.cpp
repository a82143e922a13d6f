// Wall time of a synchronisation run against a project server on loopback.
//
// A local server with the shipped settings and a stand-in for the project's
// server (its usual settings), both throwaway. The project's table is filled
// like the interaction tables of the other benchmarks (N/20 names, effects of
// 40 to 255 characters, alias and warning rows); every run pulls the whole
// table into an empty local one, through the progress window (painted off
// screen) as in the program. Pulled rows go in groups through the table
// object; --rows-per-insert compares other group sizes (1: every row its own
// insert). It prints the time from the command to the bar's first move, and
// the client's resident peak during the runs. A push of queued messages is
// timed as well. Figures are printed as markdown tables.
//
//     bench_sync [--runs N] [--rows-per-insert N[,N...]] [ROWS...]
//
// ROWS: the table sizes (default 10000 100000 1000000); --runs: runs per size
// (default 3, one at 1,000,000 rows and above).
#include "Figures.h"
#include "Synthetic.h"
#include "exchange/TForm7.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "support/ProjectServer.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using bench::literal;

namespace
{

const quint32 seed = 20261212;

bool fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return false;
}

// The paintings of the progress bar while it moves: how often, and the
// longest time it stood still between two (the bar paints itself at once
// whenever its value has grown by a pixel).
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QProgressBar* bar) : m_bar(bar) { bar->installEventFilter(this); }
    void start()
    {
        m_paints.clear();
        m_timer.start();
    }
    // From the first painting that shows progress to the first that shows the bar full.
    QList<QPair<double, int>> moving() const
    {
        QList<QPair<double, int>> out;
        for (const auto& paint : m_paints) {
            if (paint.second <= 0)
                continue;
            out << paint;
            if (paint.second >= m_bar->maximum())
                break;
        }
        return out;
    }
    // From the start to the first painting that shows progress; -1 when none did.
    double firstMoveMs() const
    {
        const auto paints = moving();
        return paints.isEmpty() ? -1 : paints.first().first;
    }
    double longestStillMs() const
    {
        const auto paints = moving();
        double longest = 0;
        for (qsizetype i = 1; i < paints.size(); ++i)
            longest = std::max(longest, paints.at(i).first - paints.at(i - 1).first);
        return longest;
    }
    double paintsPerSecond() const
    {
        const auto paints = moving();
        if (paints.size() < 2)
            return 0;
        return (paints.size() - 1) * 1000.0 / (paints.last().first - paints.first().first);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && event->type() == QEvent::Paint && m_timer.isValid())
            m_paints << qMakePair(double(m_timer.nsecsElapsed()) / 1e6, m_bar->value());
        return false;
    }

private:
    QProgressBar* m_bar;
    QElapsedTimer m_timer;
    QList<QPair<double, int>> m_paints;
};

bool fillQueue(const TestServer& local, int messages)
{
    QRandomGenerator rng(seed);
    QStringList values;
    for (int i = 0; i < messages; ++i)
        values << QStringLiteral("('2026-12-12',%1,%2,%3,%4)")
                      .arg(literal(bench::medicineName(rng) + QStringLiteral(", ЦРБ")),
                           literal(QStringLiteral("терапевт")),
                           literal(bench::effectText(rng, 40) + QStringLiteral("\r\n") +
                                   bench::effectText(rng, 40)),
                           literal(QStringLiteral("Москва, стандартное время WS-01")));
    const QString why =
        local.run(QStringLiteral("INSERT INTO `mail` (`date_`,`gorod`,`special`,`text_`,`dr`) VALUES ") +
                  values.join(QLatin1Char(',')) + QLatin1Char(';'));
    return why.isEmpty() || fail(why);
}

struct Run {
    double ms = 0;
    double clientCpuMs = 0;
    double serverCpuMs = 0;
    int barValue = 0;
    int barMaximum = 0;
    double paintsPerSecond = 0;
    double longestGapMs = 0;
    double firstMoveMs = 0;
    double peakMiB = 0;
    bool ok = false;
};

// rowsPerInsert: 0 for the table object as the program has it.
Run synchronise(const TestServer& localServer, store::Connection& local, store::Connection& remote,
                RecordingMessages& boxes, int rowsPerInsert)
{
    store::Table::Definition definition = store::vzaumod::appendTable();
    if (rowsPerInsert > 0) {
        definition.groupRows = rowsPerInsert;
        definition.groupCharacters = 0;
    }
    store::Query remoteQuery(remote);
    store::Table table(local, definition);
    TForm7 window(local, remoteQuery, table, boxes);
    PaintWatch watch(window.ProgressBar1);
    boxes.answers = {true};
    boxes.shown.clear();
    const double clientCpu = bench::cpuMs(QCoreApplication::applicationPid());
    const double serverCpu = bench::cpuMs(localServer.pid());
    // The peak of this run alone, not of filling the project's table.
    bench::resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    watch.start();
    Run run;
    run.ok = window.synchronise();
    run.ms = bench::ms(timer);
    run.peakMiB = bench::memoryMiB("VmHWM:");
    run.longestGapMs = watch.longestStillMs();
    run.firstMoveMs = watch.firstMoveMs();
    run.paintsPerSecond = watch.paintsPerSecond();
    run.clientCpuMs = bench::cpuMs(QCoreApplication::applicationPid()) - clientCpu;
    run.serverCpuMs = bench::cpuMs(localServer.pid()) - serverCpu;
    run.barValue = window.ProgressBar1->value();
    run.barMaximum = window.ProgressBar1->maximum();
    if (!run.ok)
        fail(QStringLiteral("the run failed: ") + boxes.texts().join(QStringLiteral(" / ")));
    return run;
}

QList<int> numbers(const QString& list)
{
    QList<int> out;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << item.toInt();
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QList<int> sizes;
    QList<int> groups = {0};
    int runsAsked = 0;
    const QStringList args = application.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--runs") && i + 1 < args.size())
            runsAsked = args.at(++i).toInt();
        else if (args.at(i) == QStringLiteral("--rows-per-insert") && i + 1 < args.size())
            groups = numbers(args.at(++i));
        else if (args.at(i).toInt() > 0)
            sizes << args.at(i).toInt();
        else
            return fail(
                       QStringLiteral("usage: bench_sync [--runs N] [--rows-per-insert N[,N...]] [ROWS...]")),
                   2;
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};

    TestServer local(TestServer::Tuning::Shipped);
    ProjectServer project;
    if (!local.isUp() || !project.isUp())
        return fail(QStringLiteral("servers: ") + local.error() + project.error()), 1;
    store::Connection localConn(local.settings());
    store::Connection remoteConn(project.settings());
    store::Connection projectRoot(project.rootSettings());
    RecordingMessages boxes;

    bench::print(
        QStringLiteral("CPU: %1; load average before: %2").arg(bench::cpuModel(), bench::loadAverage()));
    bench::print(QString());
    bench::print(QStringLiteral(
        "| Rows pulled | Rows per insert | Runs | Median (ms) | Rows/s | Client CPU (ms) | Local server CPU "
        "(ms) | First bar move (ms) | Bar paints/s while it moves | Longest standstill (ms) | Bar at the end "
        "| "
        "Client resident after / peak of the run (MiB) "
        "| Local server resident (MiB) |"));
    bench::print(QStringLiteral("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|"));
    for (const int rows : sizes) {
        {
            store::Query fill(projectRoot);
            bench::fillTable(fill, rows, {seed, 40, bench::TextEnd::AtLength});
        }
        for (const int group : groups) {
            const int runs = runsAsked > 0 ? runsAsked : (rows >= 1000000 ? 1 : 3);
            QList<double> times, clientCpu, serverCpu, gaps, rates, firstMoves, peaks;
            Run last;
            for (int i = 0; i < runs; ++i) {
                local.clearTables();
                last = synchronise(local, localConn, remoteConn, boxes, group);
                if (!last.ok)
                    return 1;
                times << last.ms;
                clientCpu << last.clientCpuMs;
                serverCpu << last.serverCpuMs;
                gaps << last.longestGapMs;
                rates << last.paintsPerSecond;
                firstMoves << last.firstMoveMs;
                peaks << last.peakMiB;
            }
            const double m = bench::median(times);
            const QString perInsert =
                group > 0 ? QString::number(group)
                          : QStringLiteral("%1 (at most %2 characters)")
                                .arg(store::vzaumod::pulledRowsPerInsert)
                                .arg(bench::thousands(store::vzaumod::pulledCharactersPerInsert));
            bench::print(
                QStringLiteral(
                    "| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 of %12 | %13 / %14 | %15 |")
                    .arg(bench::thousands(rows), perInsert)
                    .arg(runs)
                    .arg(bench::thousands(qRound(m)))
                    .arg(bench::thousands(qRound(rows * 1000.0 / m)))
                    .arg(bench::thousands(qRound(bench::median(clientCpu))))
                    .arg(bench::thousands(qRound(bench::median(serverCpu))))
                    .arg(bench::median(firstMoves), 0, 'f', 0)
                    .arg(bench::median(rates), 0, 'f', 1)
                    .arg(bench::median(gaps), 0, 'f', 0)
                    .arg(bench::thousands(last.barValue), bench::thousands(last.barMaximum))
                    .arg(bench::memoryMiB("VmRSS:"), 0, 'f', 0)
                    .arg(*std::max_element(peaks.begin(), peaks.end()), 0, 'f', 0)
                    .arg(bench::memoryMiB(local.pid(), "VmRSS:"), 0, 'f', 0));
        }
    }

    // The push: every queued message its own insert on the project's server.
    bench::print(QString());
    bench::print(QStringLiteral("| Messages pushed | Runs | Median (ms) | Per message (ms) |"));
    bench::print(QStringLiteral("|---:|---:|---:|---:|"));
    project.clearTables();
    const int messages = 100;
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        local.clearTables();
        if (!fillQueue(local, messages))
            return 1;
        const Run run = synchronise(local, localConn, remoteConn, boxes, 0);
        if (!run.ok)
            return 1;
        times << run.ms;
    }
    const double m = bench::median(times);
    bench::print(
        QStringLiteral("| %1 | 5 | %2 | %3 |").arg(messages).arg(m, 0, 'f', 0).arg(m / messages, 0, 'f', 2));
    bench::print(QString());
    bench::print(QStringLiteral("load average after: ") + bench::loadAverage());
    return 0;
}
