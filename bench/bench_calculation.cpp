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
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "store/Vzaumod.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

const int tableSizes[] = {10000, 100000};
const int medicineCounts[] = {5, 10, 20, 40};
const quint32 seed = 20240517;
// Measured runs per configuration: as many as fit into this budget, within the bounds.
const double budgetMs = 20000;
const int minRuns = 3;
const int maxRuns = 9;

QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

const QStringList syllables =
    words("ам ло ди пин кси ме та зо лин про пра нол кар ве дил фу ро се мид ци тал ва "
          "рин те три кло фен ак ни фе ра цет ок са мо бу ген ла до гли пи зид ан тро "
          "эна ли зи ко ми тор бис мет ор флу кон нео");
const QStringList endings = words("ин ол ам ид ат он ил ан ен ал азол прил сартан");
const QStringList salts =
    words("гидрохлорид натрия калия малеат сульфат ацетат фосфат бромид мезилат тартрат");
const QStringList effectWords =
    words("усиление ослабление действия антикоагулянтного гипотензивного риск кровотечения повышение "
          "концентрации в плазме крови угнетение центральной нервной системы нефротоксичность "
          "гепатотоксичность гипокалиемия гиперкалиемия аритмии снижение всасывания выведения "
          "метаболизма печени почками эффекта возможно развитие серотонинового синдрома необходим "
          "контроль дозы и при совместном применении");

QString pick(QRandomGenerator& rng, const QStringList& list)
{
    return list.at(int(rng.bounded(list.size())));
}

// An INN-like name of 8 to 30 letters: "Фуросемид", "Ксилометазолин гидрохлорид".
QString medicineName(QRandomGenerator& rng)
{
    for (;;) {
        QString name;
        const int parts = 2 + int(rng.bounded(3));
        for (int i = 0; i < parts; ++i)
            name += pick(rng, syllables);
        name += pick(rng, endings);
        if (rng.bounded(100) < 30)
            name += QLatin1Char(' ') + pick(rng, salts);
        name[0] = name.at(0).toUpper();
        if (name.size() >= 8 && name.size() <= 30)
            return name;
    }
}

QStringList medicineNames(QRandomGenerator& rng, int count)
{
    QStringList names;
    QSet<QString> seen;
    while (names.size() < count) {
        const QString name = medicineName(rng);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

// A sentence of 60 to 255 letters.
QString effectText(QRandomGenerator& rng)
{
    const int length = 60 + int(rng.bounded(196));
    QString text = pick(rng, effectWords);
    text[0] = text.at(0).toUpper();
    while (text.size() < length)
        text += QLatin1Char(' ') + pick(rng, effectWords);
    return text.left(length);
}

QString literal(const QString& value)
{
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
}

// Replaces the content of vzaumod with `rows` rows over rows/20 names: about
// 2% alias rows, 2% warning rows, the rest pair rows. Returns the names.
QStringList fillTable(store::Query& query, int rows)
{
    QRandomGenerator rng(seed + quint32(rows));
    const QStringList names = medicineNames(rng, rows / 20);
    const QString star = QStringLiteral("*");

    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("truncate table `vzaumod`"));
    query.execSql();

    const int perStatement = 1000;
    for (int first = 0; first < rows; first += perStatement) {
        QStringList values;
        for (int id = first; id < std::min(rows, first + perStatement); ++id) {
            const QString mnn1 = pick(rng, names);
            QString mnn2, effect, field4;
            const quint32 kind = rng.bounded(100);
            if (kind < 2) { // alias row
                mnn2 = star;
                field4 = pick(rng, names);
            } else if (kind < 4) { // warning row
                effect = effectText(rng);
                field4 = star;
            } else {
                do
                    mnn2 = pick(rng, names);
                while (mnn2 == mnn1);
                effect = effectText(rng);
            }
            values.append(QStringLiteral("(%1,%2,%3,%4,%5)")
                              .arg(QString::number(id + 1), literal(mnn1), literal(mnn2), literal(effect),
                                   literal(field4)));
        }
        query.close();
        query.clearSql();
        query.addLine(
            QStringLiteral("insert into `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) values"));
        query.addLine(values.join(QStringLiteral(",\n")));
        query.execSql();
    }
    return names;
}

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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

QString scalar(store::Query& query, const QString& sql)
{
    query.close();
    query.clearSql();
    query.addLine(sql);
    query.open();
    return query.field(0);
}

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QStringLiteral("unknown");
}

QString thousands(int value)
{
    QString text = QString::number(value);
    for (qsizetype i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char(','));
    return text;
}

// CPU time (user + system) used so far by a process, in milliseconds.
double cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("unknown");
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

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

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
        wall.append(double(timer.nsecsElapsed()) / 1e6);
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
            const QStringList names = fillTable(fill, rows);
            fill.close();
            std::fprintf(stderr, "filled %d rows, %lld distinct names, in %lld ms\n", rows,
                         qlonglong(names.size()), qlonglong(fillTimer.elapsed()));

            // Start: the server comes up from its data folder within the
            // fixed wait; then the check query and the completion data.
            QElapsedTimer serverTimer;
            connection.reset();
            serverTimer.start();
            const QString why = server.restart();
            const double serverStartMs = double(serverTimer.nsecsElapsed()) / 1e6;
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
