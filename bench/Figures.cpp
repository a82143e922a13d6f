/*
 * Reads process and machine figures from Linux's /proc files and formats numbers and lines for the
 * benchmarks' output. Each reader returns 0 or "unknown" instead of failing when its file cannot
 * be opened or holds fewer fields than expected.
 */
#include "Figures.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace bench
{

double median(QList<double> values)
{
    // The list is taken by value, so sorting it leaves the caller's list alone; an even count
    // averages the two middle values, {1,3,5,7} giving (3+5)/2 = 4.
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may contain spaces, so fields are split only after the last
    // ')'. Index 0 is then the state field, making 11 and 12 utime and stime, counted in clock
    // ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Ticks become milliseconds through the ticks per second: 250 ticks at 100 per second give
    // 2500 ms.
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double memoryMiB(const char* key)
{
    return memoryMiB(getpid(), key);
}

double memoryMiB(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

bool resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // The reset counts only if the single byte is written in full.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    // The first three fields are the 1, 5 and 15 minute averages.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("unknown");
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
    // Commas go in from the right every three digits: "1234567" gets one at 4, giving "1234,567",
    // then at 1, giving "1,234,567".
    for (qsizetype i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char(','));
    return text;
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // The flush makes each line appear at once even when standard output is a pipe.
    std::fflush(stdout);
}

} // namespace bench
