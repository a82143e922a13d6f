// What one project server serves to the program's copies: how many
// connections (with login) and synchronisation pulls per second, with many
// copies at once.
//
// A throwaway stand-in for the project's server with its usual settings
// (tests/support/ProjectServer, as scripts/project-server.sh sets it up;
// --server-option adds [mysqld] lines, e.g. innodb_buffer_pool_size=1G),
// its interaction table filled with ROWS rows (default 1,000,000, shaped
// like the other benchmarks' tables) and 50 news items. Every client is a
// thread with a connection of its own, opened and used exactly as the
// program does it (store::Connection: the program's account, TCP, the
// session set up) and asking the program's statements:
//
//   connect   open a connection (TCP, login, session set up) and close it
//   pull      on an open connection: the rows above a watermark that is
//             BEHIND rows below the highest id
//   daily     what one copy's synchronisation asks of the server: connect,
//             the rows above a watermark 0-200 rows behind, the news above
//             the highest news item, disconnect
//   full      the first synchronisation of an empty copy: every row
//
// Throughput is what this machine gives with the clients on it too; the
// server's CPU time per operation and the bytes it sent carry over to a
// machine of its own. Figures are printed as markdown tables.
//
//     bench_projectserver [--rows N] [--seconds S] [--clients 1,4,16,64,128]
//                         [--behind 0,20,200] [--full 1,2] [--server-option LINE]...
#include "Figures.h"
#include "Synthetic.h"
#include "store/Connection.h"
#include "store/Info.h"
#include "store/Query.h"
#include "store/Vzaumod.h"
#include "support/ProjectServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

const quint32 seed = 20261212;
const int newsItems = 50;

bool fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return false;
}

// What the clients of one measurement did together.
struct Outcome {
    int operations = 0;
    int failures = 0;
    QString firstFailure;
    qint64 rows = 0;
    QList<double> latencies; // ms
    double wallMs = 0;
    double serverCpuMs = 0;
    double bytesSent = 0;
};

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min(values.size() - 1, qsizetype(p * double(values.size())));
    return values.at(i);
}

// One client: prepares itself (an open connection, say) and then does one
// operation after the other; an operation returns the rows it read.
struct Client {
    virtual ~Client() = default;
    virtual void prepare() {}
    virtual qint64 operate() = 0;
};

class Bench
{
public:
    explicit Bench(ProjectServer& project) : m_project(project), m_root(project.rootSettings()) {}

    double serverStatus(const QString& name)
    {
        store::Query q(m_root);
        q.openSql({QStringLiteral("show global status like '%1'").arg(name)});
        return q.field(1).toDouble();
    }

    // `clients` threads, each making a client and running it until `seconds`
    // have passed (or `once`: one operation each).
    Outcome run(int clients, double seconds, bool once, const std::function<std::unique_ptr<Client>()>& make)
    {
        const double bytesBefore = serverStatus(QStringLiteral("Bytes_sent"));
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<bool> stop{false};
        QMutex mutex;
        Outcome total;
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) {
            threads.emplace_back([&] {
                Outcome mine;
                std::unique_ptr<Client> client;
                try {
                    client = make();
                    client->prepare();
                } catch (const std::exception& e) {
                    ++mine.failures;
                    mine.firstFailure = QString::fromUtf8(e.what());
                    client.reset();
                }
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                QElapsedTimer timer;
                while (client && !stop.load()) {
                    timer.start();
                    try {
                        mine.rows += client->operate();
                        ++mine.operations;
                        mine.latencies << bench::ms(timer);
                    } catch (const std::exception& e) {
                        if (mine.failures++ == 0)
                            mine.firstFailure = QString::fromUtf8(e.what());
                    }
                    if (once)
                        break;
                }
                client.reset();
                QMutexLocker lock(&mutex);
                total.operations += mine.operations;
                total.failures += mine.failures;
                total.rows += mine.rows;
                total.latencies += mine.latencies;
                if (total.firstFailure.isEmpty())
                    total.firstFailure = mine.firstFailure;
            });
        }
        while (ready.load() < clients)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double cpuBefore = bench::cpuMs(m_project.server().pid());
        QElapsedTimer wall;
        wall.start();
        go = true;
        if (!once) {
            std::this_thread::sleep_for(std::chrono::milliseconds(qRound64(seconds * 1000)));
            stop = true;
        }
        for (std::thread& t : threads)
            t.join();
        total.wallMs = bench::ms(wall);
        total.serverCpuMs = bench::cpuMs(m_project.server().pid()) - cpuBefore;
        total.bytesSent = serverStatus(QStringLiteral("Bytes_sent")) - bytesBefore;
        return total;
    }

private:
    ProjectServer& m_project;
    store::Connection m_root;
};

// Opens a connection and closes it again.
struct Connecting : Client {
    explicit Connecting(store::ConnectionSettings s) : settings(std::move(s)) {}
    qint64 operate() override
    {
        store::Connection connection(settings);
        connection.open();
        return 0;
    }
    store::ConnectionSettings settings;
};

// The program's pull of the rows above a watermark: their count and highest
// id, then the rows up to it. Returns the rows.
qint64 pull(store::Query& query, const QString& watermark)
{
    query.openSql({store::vzaumod::newerCountStatement(watermark)});
    const QString highest = query.field(1);
    if (highest.isEmpty())
        return 0;
    query.openSql({store::vzaumod::newerStatement(watermark, highest)});
    const qint64 rows = query.recordCount();
    query.close();
    return rows;
}

// Pulls the rows above a fixed watermark over one open connection.
struct Pulling : Client {
    Pulling(store::ConnectionSettings s, int watermark)
        : connection(std::move(s)), query(connection),
          watermark(watermark > 0 ? QString::number(watermark) : QString())
    {
    }
    void prepare() override { connection.open(); }
    qint64 operate() override { return pull(query, watermark); }
    store::Connection connection;
    store::Query query;
    QString watermark;
};

// One copy's daily synchronisation, as far as the project's server sees it.
struct Daily : Client {
    Daily(store::ConnectionSettings s, int highestId, quint32 seed)
        : settings(std::move(s)), highest(highestId), rng(seed)
    {
    }
    qint64 operate() override
    {
        store::Connection connection(settings);
        store::Query query(connection);
        const int behind = int(rng.bounded(201));
        qint64 rows = pull(query, QString::number(highest - behind));
        query.openSql({store::info::newerStatement(newsItems)});
        rows += query.recordCount();
        return rows;
    }
    store::ConnectionSettings settings;
    int highest;
    QRandomGenerator rng;
};

QList<int> numbers(const QString& list)
{
    QList<int> out;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << item.toInt();
    return out;
}

QString failures(const Outcome& o)
{
    if (o.failures == 0)
        return QStringLiteral("0");
    return QStringLiteral("%1 (%2)").arg(o.failures).arg(o.firstFailure.left(60));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    int rows = 1000000;
    double seconds = 5;
    QList<int> clientCounts = {1, 4, 16, 64, 128};
    QList<int> behinds = {0, 20, 200};
    QList<int> fullCounts = {1, 2};
    QStringList serverOptions;
    const QStringList args = application.arguments().mid(1);
    for (int i = 0; i < args.size(); i += 2) {
        const QString& a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (value.isEmpty())
            return fail(QStringLiteral("%1 needs a value").arg(a)), 2;
        if (a == QStringLiteral("--rows"))
            rows = value.toInt();
        else if (a == QStringLiteral("--seconds"))
            seconds = value.toDouble();
        else if (a == QStringLiteral("--clients"))
            clientCounts = numbers(value);
        else if (a == QStringLiteral("--behind"))
            behinds = numbers(value);
        else if (a == QStringLiteral("--full"))
            fullCounts = numbers(value);
        else if (a == QStringLiteral("--server-option"))
            serverOptions << value;
        else
            return fail(
                       QStringLiteral("usage: bench_projectserver [--rows N] [--seconds S] [--clients N,...] "
                                      "[--behind N,...] [--full N,...] [--server-option LINE]...")),
                   2;
    }
    if (rows <= 200 || seconds <= 0)
        return fail(QStringLiteral("--rows must be above 200, --seconds above 0")), 2;

    ProjectServer project(ProjectServer::Content::Empty, serverOptions);
    if (!project.isUp())
        return fail(QStringLiteral("server: ") + project.error()), 1;
    {
        store::Connection root(project.rootSettings());
        store::Query fill(root);
        bench::fillTable(fill, rows, {seed, 40, bench::TextEnd::AtLength});
        QStringList news;
        for (int i = 1; i <= newsItems; ++i)
            news << QStringLiteral("('2026-01-01', 'Новость %1')").arg(i);
        fill.execSql(
            {QStringLiteral("insert into `info` (`date_`, `text_`) values ") + news.join(QLatin1Char(','))});
        // Warm: the table read once, as on a server that has been running.
        fill.openSql({QStringLiteral("select count(*), sum(length(`effect`)) from `vzaumod`")});
    }
    const store::ConnectionSettings account = project.settings();
    Bench bench(project);

    bench::print(QStringLiteral("CPU: %1; load average before: %2; %3 rows; %4 s per measurement")
                     .arg(bench::cpuModel(), bench::loadAverage(), bench::thousands(rows))
                     .arg(seconds));
    bench::print(QStringLiteral("server options added: ") + (serverOptions.isEmpty()
                                                                 ? QStringLiteral("none")
                                                                 : serverOptions.join(QStringLiteral(", "))));

    const QString head =
        QStringLiteral("| %1 | Clients | Per second | Median (ms) | 99th percentile (ms) | Server "
                       "CPU per operation (ms) | Sent per operation (KiB) | Failures |");
    const QString rule = QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|---|");
    const auto line = [](const QString& first, int clients, const Outcome& o) {
        const double ops = std::max(1, o.operations);
        bench::print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                         .arg(first)
                         .arg(clients)
                         .arg(o.operations * 1000.0 / o.wallMs, 0, 'f', 1)
                         .arg(percentile(o.latencies, 0.5), 0, 'f', 2)
                         .arg(percentile(o.latencies, 0.99), 0, 'f', 2)
                         .arg(o.serverCpuMs / ops, 0, 'f', 3)
                         .arg(o.bytesSent / ops / 1024.0, 0, 'f', 1)
                         .arg(failures(o)));
    };

    bench::print(QString());
    bench::print(head.arg(QStringLiteral("Connect, login, session set up")));
    bench::print(rule);
    for (const int clients : clientCounts) {
        const Outcome o =
            bench.run(clients, seconds, false, [&] { return std::make_unique<Connecting>(account); });
        line(QStringLiteral("connect"), clients, o);
    }

    bench::print(QString());
    bench::print(head.arg(QStringLiteral("Rows above the watermark")));
    bench::print(rule);
    for (const int behind : behinds) {
        for (const int clients : clientCounts) {
            const Outcome o = bench.run(clients, seconds, false,
                                        [&] { return std::make_unique<Pulling>(account, rows - behind); });
            line(QString::number(behind), clients, o);
        }
    }

    bench::print(QString());
    bench::print(head.arg(QStringLiteral("Daily synchronisation (connect, 0-200 rows, news)")));
    bench::print(rule);
    for (const int clients : clientCounts) {
        std::atomic<quint32> n{0};
        const Outcome o = bench.run(clients, seconds, false,
                                    [&] { return std::make_unique<Daily>(account, rows, seed + n++); });
        line(QStringLiteral("daily"), clients, o);
    }

    bench::print(QString());
    bench::print(
        QStringLiteral("| First synchronisation: every row | Clients at once | Wall time (s) | Sent per pull "
                       "(MiB) | Sent per second, all clients (MiB/s) | Server CPU per pull (s) | Client "
                       "resident peak (MiB) | Failures |"));
    bench::print(QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|---|"));
    for (const int clients : fullCounts) {
        const Outcome o = bench.run(clients, 0, true, [&] { return std::make_unique<Pulling>(account, 0); });
        const double ops = std::max(1, o.operations);
        bench::print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                         .arg(bench::thousands(int(o.rows / ops)))
                         .arg(clients)
                         .arg(o.wallMs / 1000.0, 0, 'f', 2)
                         .arg(o.bytesSent / ops / 1048576.0, 0, 'f', 1)
                         .arg(o.bytesSent / 1048576.0 / (o.wallMs / 1000.0), 0, 'f', 1)
                         .arg(o.serverCpuMs / ops / 1000.0, 0, 'f', 2)
                         .arg(bench::memoryMiB("VmHWM:"), 0, 'f', 0)
                         .arg(failures(o)));
    }
    bench::print(QString());
    bench::print(QStringLiteral("load average after: ") + bench::loadAverage());
    return 0;
}
