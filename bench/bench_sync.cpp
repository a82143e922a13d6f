// Wall time of a synchronisation run against a project server on loopback.
//
// Every pulled row is its own committed insert into the local table, and
// every queued message its own insert on the project's server, so the time
// grows with the number of rows. The run goes through the progress window
// (painted off screen) as in the program. Figures are printed as a markdown
// table.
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
#include <QProgressBar>
#include <QRandomGenerator>

#include <algorithm>
#include <climits>
#include <cstdio>

using bench::literal;

namespace
{

const quint32 seed = 20261212;

// The usual words, but the first 42 syllables only, no salt and names of any
// length; the texts carry quotes of both kinds.
bench::Vocabulary makeWords()
{
    bench::Vocabulary words = bench::vocabulary();
    words.syllables = words.syllables.mid(0, 42);
    words.salts.clear();
    words.shortestName = 0;
    words.longestName = INT_MAX;
    const auto quote = [&](const char* word, const char* quoted) {
        words.effectWords[words.effectWords.indexOf(QString::fromUtf8(word))] = QString::fromUtf8(quoted);
    };
    quote("серотонинового", "«серотонинового»");
    quote("дозы", "\"дозы\"");
    return words;
}

const bench::Vocabulary& words()
{
    static const bench::Vocabulary w = makeWords();
    return w;
}

QString name(QRandomGenerator& rng)
{
    return bench::medicineName(rng, words());
}

// A text of 40 to 255 characters.
QString text(QRandomGenerator& rng)
{
    return bench::effectText(rng, 40, bench::TextEnd::AtLength, words());
}

bool fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return false;
}

// Puts `rows` interaction rows, ids 1..rows, into the project's table.
bool fillProject(const ProjectServer& project, int rows)
{
    project.clearTables();
    QRandomGenerator rng(seed + quint32(rows));
    QString sql;
    for (int first = 1; first <= rows; first += 1000) {
        QStringList values;
        for (int id = first; id <= std::min(rows, first + 999); ++id)
            values << QStringLiteral("(%1,%2,%3,%4,%5)")
                          .arg(QString::number(id), literal(name(rng)), literal(name(rng)),
                               literal(text(rng)), literal(QString()));
        sql += QStringLiteral("INSERT INTO `vzaumod` VALUES ") + values.join(QLatin1Char(',')) +
               QStringLiteral(";\n");
    }
    const QString why = project.run(sql);
    return why.isEmpty() || fail(why);
}

bool fillQueue(const TestServer& local, int messages)
{
    QRandomGenerator rng(seed);
    QStringList values;
    for (int i = 0; i < messages; ++i)
        values << QStringLiteral("('2026-12-12',%1,%2,%3,%4)")
                      .arg(literal(name(rng) + QStringLiteral(", ЦРБ")), literal(QStringLiteral("терапевт")),
                           literal(text(rng) + QStringLiteral("\r\n") + text(rng)),
                           literal(QStringLiteral("Москва, стандартное время WS-01")));
    const QString why =
        local.run(QStringLiteral("INSERT INTO `mail` (`date_`,`gorod`,`special`,`text_`,`dr`) VALUES ") +
                  values.join(QLatin1Char(',')) + QLatin1Char(';'));
    return why.isEmpty() || fail(why);
}

struct Run {
    double ms = 0;
    int barValue = 0;
    int barMaximum = 0;
    bool ok = false;
};

Run synchronise(store::Connection& local, store::Connection& remote, RecordingMessages& boxes)
{
    store::Query remoteQuery(remote);
    store::Table table(local, store::vzaumod::appendTable());
    TForm7 window(local, remoteQuery, table, boxes);
    boxes.answers = {true};
    boxes.shown.clear();
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.ok = window.synchronise();
    run.ms = bench::ms(timer);
    run.barValue = window.ProgressBar1->value();
    run.barMaximum = window.ProgressBar1->maximum();
    if (!run.ok)
        fail(QStringLiteral("the run failed: ") + boxes.texts().join(QStringLiteral(" / ")));
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestServer local;
    ProjectServer project;
    if (!local.isUp() || !project.isUp())
        return fail(QStringLiteral("servers: ") + local.error() + project.error()), 1;
    store::Connection localConn(local.settings());
    store::Connection remoteConn(project.settings());
    RecordingMessages boxes;

    std::printf("| Run | Rows pulled | Messages pushed | Runs | Median (ms) | Per row (ms) | Progress bar at "
                "the end |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---|\n");
    struct Case {
        const char* what;
        int rows;
        int messages;
        int runs;
    };
    const Case cases[] = {{"pull", 1000, 0, 5}, {"pull", 10000, 0, 3}, {"push", 0, 100, 5}};
    for (const Case& c : cases) {
        if (!fillProject(project, c.rows))
            return 1;
        QList<double> times;
        Run last;
        for (int i = 0; i < c.runs; ++i) {
            local.clearTables();
            if (c.messages > 0 && !fillQueue(local, c.messages))
                return 1;
            last = synchronise(localConn, remoteConn, boxes);
            if (!last.ok)
                return 1;
            times.append(last.ms);
        }
        const int units = std::max(c.rows, c.messages);
        const double m = bench::median(times);
        std::printf("| %s | %d | %d | %d | %.0f | %.2f | %d of %d |\n", c.what, c.rows, c.messages, c.runs, m,
                    units > 0 ? m / units : 0.0, last.barValue, last.barMaximum);
        std::fflush(stdout);
    }
    return 0;
}
