// Wall time of a synchronisation run against a project server on loopback.
//
// Every pulled row is its own committed insert into the local table, and
// every queued message its own insert on the project's server, so the time
// grows with the number of rows. The run goes through the progress window
// (painted off screen) as in the program. Figures are printed as a markdown
// table.
#include "exchange/TForm7.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/SqlText.h"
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
#include <cstdio>

namespace
{

const quint32 seed = 20261212;

QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

const QStringList syllables =
    words("ам ло ди пин кси ме та зо лин про пра нол кар ве дил фу ро се мид ци тал ва "
          "рин те три кло фен ак ни фе ра цет ок са мо бу ген ла до гли пи зид");
const QStringList endings = words("ин ол ам ид ат он ил ан ен ал азол прил сартан");
const QStringList effectWords =
    words("усиление ослабление действия антикоагулянтного гипотензивного риск кровотечения повышение "
          "концентрации в плазме крови угнетение центральной нервной системы нефротоксичность "
          "гепатотоксичность гипокалиемия гиперкалиемия аритмии снижение всасывания выведения "
          "метаболизма печени почками эффекта возможно развитие «серотонинового» синдрома необходим "
          "контроль \"дозы\" и при совместном применении");

QString pick(QRandomGenerator& rng, const QStringList& list)
{
    return list.at(int(rng.bounded(list.size())));
}

QString name(QRandomGenerator& rng)
{
    QString n;
    const int parts = 2 + int(rng.bounded(3));
    for (int i = 0; i < parts; ++i)
        n += pick(rng, syllables);
    n += pick(rng, endings);
    n[0] = n.at(0).toUpper();
    return n;
}

// A text of 40 to 255 characters.
QString text(QRandomGenerator& rng)
{
    const int length = 40 + int(rng.bounded(216));
    QString t = pick(rng, effectWords);
    t[0] = t.at(0).toUpper();
    while (t.size() < length)
        t += QLatin1Char(' ') + pick(rng, effectWords);
    return t.left(length);
}

QString literal(const QString& value)
{
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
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
    TForm7 window(local, remoteQuery, table);
    boxes.answers = {true};
    boxes.shown.clear();
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.ok = window.synchronise();
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.barValue = window.ProgressBar1->value();
    run.barMaximum = window.ProgressBar1->maximum();
    if (!run.ok)
        fail(QStringLiteral("the run failed: ") + boxes.texts().join(QStringLiteral(" / ")));
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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
        std::vector<double> times;
        Run last;
        for (int i = 0; i < c.runs; ++i) {
            local.clearTables();
            if (c.messages > 0 && !fillQueue(local, c.messages))
                return 1;
            last = synchronise(localConn, remoteConn, boxes);
            if (!last.ok)
                return 1;
            times.push_back(last.ms);
        }
        const int units = std::max(c.rows, c.messages);
        const double m = median(times);
        std::printf("| %s | %d | %d | %d | %.0f | %.2f | %d of %d |\n", c.what, c.rows, c.messages, c.runs, m,
                    units > 0 ? m / units : 0.0, last.barValue, last.barMaximum);
        std::fflush(stdout);
    }
    return 0;
}
