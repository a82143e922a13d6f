// Wall time of the interaction calculation over synthetic interaction tables.
//
// Every pair and every warning is its own statement, each a LIKE match over
// the whole table, so the time of a calculation grows with the number of
// statements (n(n-1)/2 + n for n medicines) times the size of the table.
// The figures are printed as a markdown table.
#include "checker/calc/Calculation.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace
{

const int tableSizes[] = {10000, 100000};
const int medicineCounts[] = {5, 10, 20, 40};
const quint32 seed = 20240517;
// Measured runs per configuration: as many as fit into this budget, within the bounds.
const double budgetMs = 20000;
const int minRuns = 3;
const int maxRuns = 7;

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

// A sentence of 60 to 200 letters.
QString effectText(QRandomGenerator& rng)
{
    const int length = 60 + int(rng.bounded(141));
    QString text = pick(rng, effectWords);
    text[0] = text.at(0).toUpper();
    while (text.size() < length)
        text += QLatin1Char(' ') + pick(rng, effectWords);
    return text.left(200);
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

struct Row {
    int rows;
    int medicines;
    int statements;
    int runs;
    double msPerCalculation;
};

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    TestServer server;
    if (!server.isUp()) {
        std::fprintf(stderr, "test server is not up: %s\n", qPrintable(server.error()));
        return 1;
    }

    QList<Row> table;
    QString version, bufferPool;
    try {
        store::Connection connection(server.settings());
        store::Query fill(connection);
        store::Query pairQuery(connection);
        store::Query warningQuery(connection);
        checker::Calculation calculation(pairQuery, warningQuery);

        version = scalar(fill, QStringLiteral("select version()"));
        bufferPool = QString::number(
            scalar(fill, QStringLiteral("select @@innodb_buffer_pool_size")).toLongLong() / (1024 * 1024));

        for (const int rows : tableSizes) {
            QElapsedTimer fillTimer;
            fillTimer.start();
            const QStringList names = fillTable(fill, rows);
            std::fprintf(stderr, "filled %d rows, %lld distinct names, in %lld ms\n", rows,
                         qlonglong(names.size()), qlonglong(fillTimer.elapsed()));

            for (const int n : medicineCounts) {
                const QStringList selected = selection(names, n);
                QStringList result;
                auto timed = [&] {
                    QElapsedTimer timer;
                    timer.start();
                    result = calculation.run(selected).lines;
                    return double(timer.nsecsElapsed()) / 1e6;
                };

                // The first run warms the server's caches and sets the number of runs.
                const double warmMs = timed();
                const int runs = std::clamp(int(budgetMs / std::max(warmMs, 1.0)), minRuns, maxRuns);
                QList<double> times;
                for (int r = 0; r < runs; ++r)
                    times.append(timed());

                const Row row{rows, n, n * (n - 1) / 2 + n, runs, median(times)};
                std::fprintf(stderr, "%d rows, %d medicines: %d result lines, %d runs, median %.1f ms\n",
                             rows, n, int(result.size()), runs, row.msPerCalculation);
                table.append(row);
            }
        }
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    }

    print(QStringLiteral("Machine: %1, nproc %2")
              .arg(cpuModel(), QString::number(QThread::idealThreadCount())));
    print(QStringLiteral("MariaDB: %1, the test fixture's server (InnoDB buffer pool %2 MiB)")
              .arg(version, bufferPool));
    print(QStringLiteral("Table: synthetic vzaumod, rows/20 distinct names, ~2% alias and ~2% warning rows"));
    print(QString());
    print(QStringLiteral("| Rows | Medicines | Statements per calculation | Runs | "
                         "Median per calculation (ms) | Median per statement (ms) |"));
    print(QStringLiteral("|---:|---:|---:|---:|---:|---:|"));
    for (const Row& row : table) {
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                  .arg(thousands(row.rows), QString::number(row.medicines), QString::number(row.statements),
                       QString::number(row.runs), QString::number(row.msPerCalculation, 'f', 1),
                       QString::number(row.msPerCalculation / row.statements, 'f', 2)));
    }
    return 0;
}
