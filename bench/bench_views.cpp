// Wall time of opening the interaction table browser over synthetic tables:
// from N2Click until the window is painted with its counts, the parts of it,
// the completing search over the browser's result, and scrolling the grid.
// The figures are printed as markdown tables.
//
// Run it with a display or with QT_QPA_PLATFORM=offscreen.
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
#include "store/ResultModel.h"
#include "store/SqlText.h"
#include "store/Vzaumod.h"
#include "support/TestServer.h"
#include "ui/DataGrid.h"
#include "ui/IncrementalSearch.h"
#include "ui/RecordCountLabel.h"
#include "ui/WindowSet.h"
#include "views/TForm4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace
{

const int tableSizes[] = {10000, 100000};
const int runs = 5;
const quint32 seed = 20261212;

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

// A text of 40 to 255 letters, the most a column holds.
QString effectText(QRandomGenerator& rng)
{
    const int length = 40 + int(rng.bounded(216));
    QString text = pick(rng, effectWords);
    text[0] = text.at(0).toUpper();
    while (text.size() < length)
        text += QLatin1Char(' ') + pick(rng, effectWords);
    return text.left(255);
}

QString literal(const QString& value)
{
    return QLatin1Char('"') + store::sqlText(value) + QLatin1Char('"');
}

// Replaces vzaumod with `rows` rows over rows/20 names (about 2% alias rows,
// 2% warning rows). Returns the names in the order of their first row.
QStringList fillTable(store::Query& query, int rows)
{
    QRandomGenerator rng(seed + quint32(rows));
    QStringList names;
    QSet<QString> seen;
    while (names.size() < rows / 20) {
        const QString name = medicineName(rng);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    query.execSql({QStringLiteral("truncate table `vzaumod`")});
    QStringList firstSeen;
    QSet<QString> used;
    const int perStatement = 1000;
    for (int first = 0; first < rows; first += perStatement) {
        QStringList values;
        for (int id = first; id < std::min(rows, first + perStatement); ++id) {
            const QString mnn1 = pick(rng, names);
            if (!used.contains(mnn1)) {
                used.insert(mnn1);
                firstSeen.append(mnn1);
            }
            QString mnn2, effect, field4;
            const quint32 kind = rng.bounded(100);
            if (kind < 2) {
                mnn2 = QStringLiteral("*");
                field4 = pick(rng, names);
            } else if (kind < 4) {
                effect = effectText(rng);
                field4 = QStringLiteral("*");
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
        query.execSql(
            {QStringLiteral("insert into `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) values"),
             values.join(QStringLiteral(",\n"))});
    }
    return firstSeen;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

double maximum(const QList<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

double ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Resident memory of this process in MiB (VmRSS, or VmHWM for the peak).
double memoryMiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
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

QString fixed(double value)
{
    return QString::number(value, 'f', 1);
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Notes the end of the first paint of a widget after arm().
class PaintWatch : public QObject
{
public:
    void arm(QWidget* w)
    {
        painted = false;
        w->installEventFilter(this);
        m_widget = w;
    }
    bool painted = false;
    QElapsedTimer* timer = nullptr;
    double atMs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !painted) {
            // Let the paint run, then take the time.
            m_widget->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                painted = true;
                atMs = ms(*timer);
            });
        }
        return false;
    }

private:
    QWidget* m_widget = nullptr;
};

struct Opening {
    int rows = 0;
    double firstMs = 0;
    QList<double> total, statement1, load, statement2;
    double rssMiB = 0;
    double peakMiB = 0;
};

struct Search {
    int rows = 0;
    QString what;
    double msPerSearch = 0;
};

struct Scroll {
    int rows = 0;
    double toEndMs = 0;
    double pageMs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    TestServer server;
    if (!server.isUp()) {
        std::fprintf(stderr, "test server is not up: %s\n", qPrintable(server.error()));
        return 1;
    }

    QList<Opening> openings;
    QList<Search> searches;
    QList<Scroll> scrolls;
    QString version;
    try {
        store::Connection connection(server.settings());
        store::Query fill(connection);
        fill.openSql({QStringLiteral("select version()")});
        version = fill.field(0);

        TForm2 main(connection);
        TForm4 browser(connection, &main);
        ui::windows().Form4 = &browser;

        for (const int rows : tableSizes) {
            QElapsedTimer fillTimer;
            fillTimer.start();
            const QStringList names = fillTable(fill, rows);
            std::fprintf(stderr, "filled %d rows, %lld names, in %lld ms\n", rows, qlonglong(names.size()),
                         qlonglong(fillTimer.elapsed()));

            // N2Click until the grid and the counts are painted; the first
            // opening warms the server's caches and is not counted.
            Opening opening;
            opening.rows = rows;
            for (int run = 0; run <= runs; ++run) {
                QElapsedTimer timer;
                PaintWatch watch;
                watch.timer = &timer;
                watch.arm(browser.wwDBGrid1->viewport());
                QTimer::singleShot(0, &browser, [&] {
                    if (!QTest::qWaitFor([&] { return watch.painted; }, 10000))
                        std::fprintf(stderr, "the browser was never painted\n");
                    if (browser.LMDDBInformationLabel1->text() != QString::number(rows))
                        std::fprintf(stderr, "record count shows %s\n",
                                     qPrintable(browser.LMDDBInformationLabel1->text()));
                    browser.BitBtn1->click();
                });
                timer.start();
                main.N2Click();
                if (run > 0)
                    opening.total.append(watch.atMs);
                else
                    opening.firstMs = watch.atMs;
            }
            opening.rssMiB = memoryMiB("VmRSS:");
            opening.peakMiB = memoryMiB("VmHWM:");

            // The parts of FormShow, on their own.
            for (int run = 0; run < runs; ++run) {
                store::Query q1(connection), q2(connection);
                store::ResultModel model;
                QElapsedTimer timer;
                timer.start();
                q1.openSql({store::vzaumod::browserStatement()});
                opening.statement1.append(ms(timer));
                timer.restart();
                model.load(q1);
                opening.load.append(ms(timer));
                timer.restart();
                q2.openSql({store::vzaumod::medicineCountStatement()});
                opening.statement2.append(ms(timer));
            }
            openings.append(opening);
            std::fprintf(stderr, "%d rows: opening median %.1f ms\n", rows, median(opening.total));

            // Searching the browser's result: the first name, the last name
            // to appear, and a text nothing begins with (a scan of every row).
            browser.show();
            if (!QTest::qWaitForWindowExposed(&browser))
                std::fprintf(stderr, "the browser was never exposed\n");
            ui::IncrementalSearch* box = browser.wwIncrementalSearch1;
            box->setSearchDelay(0);
            const QList<QPair<QString, QString>> texts = {
                {QStringLiteral("name of the first row"), names.first().left(4)},
                {QStringLiteral("name first seen last"), names.last()},
                {QStringLiteral("no name begins with it"), QStringLiteral("ЪЪЪ")}};
            for (const auto& [what, text] : texts) {
                QList<double> times;
                for (int run = 0; run < 20; ++run) {
                    // Back to an empty last search, so that the text below differs from it.
                    box->clear();
                    box->setFocus();
                    QTest::sendKeyEvent(QTest::Release, box, Qt::Key_Space, QStringLiteral(" "),
                                        Qt::NoModifier);
                    (void)QTest::qWaitFor([&] { return box->lastSearchText().isEmpty(); }, 5000);
                    QElapsedTimer timer;
                    timer.start();
                    // The whole text in one key release: one search.
                    box->insert(text);
                    QTest::sendKeyEvent(QTest::Release, box, Qt::Key(text.back().toUpper().unicode()),
                                        QString(text.back()), Qt::NoModifier);
                    (void)QTest::qWaitFor([&] { return box->lastSearchText() == box->text(); }, 5000);
                    times.append(ms(timer));
                }
                searches.append({rows, what, median(times)});
            }

            // Scrolling: to the last row, and a page down from the middle.
            ui::DataGrid* grid = browser.wwDBGrid1;
            {
                QList<double> toEnd, page;
                for (int run = 0; run < runs; ++run) {
                    grid->scrollToTop();
                    grid->viewport()->repaint();
                    QElapsedTimer timer;
                    timer.start();
                    grid->scrollToBottom();
                    grid->viewport()->repaint();
                    toEnd.append(ms(timer));
                    grid->setCurrentRow(rows / 2);
                    grid->viewport()->repaint();
                    timer.restart();
                    QTest::keyClick(grid, Qt::Key_PageDown);
                    grid->viewport()->repaint();
                    page.append(ms(timer));
                }
                scrolls.append({rows, median(toEnd), median(page)});
            }
            browser.hide();
        }
        ui::windows().Form4 = nullptr;
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    }

    print(
        QStringLiteral("Machine: %1, nproc %2; Qt platform: %3")
            .arg(cpuModel(), QString::number(QThread::idealThreadCount()), QGuiApplication::platformName()));
    print(QStringLiteral("MariaDB: %1, the test fixture's server").arg(version));
    print(QStringLiteral("Table: synthetic vzaumod, rows/20 distinct names, texts up to 255 characters"));
    print(QString());
    print(QStringLiteral("Opening the browser (N2Click until the grid is painted with its counts): the first "
                         "opening after the table was filled, then the median and slowest of %1 more:")
              .arg(runs));
    print(QString());
    print(QStringLiteral(
        "| Rows | First (ms) | Median (ms) | Slowest (ms) | select * (ms) | read into memory (ms) | "
        "group by (ms) | Process memory after (MiB) | Peak (MiB) |"));
    print(QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|---:|---:|"));
    for (const Opening& o : openings)
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
                  .arg(thousands(o.rows), fixed(o.firstMs), fixed(median(o.total)), fixed(maximum(o.total)),
                       fixed(median(o.statement1)), fixed(median(o.load)), fixed(median(o.statement2)),
                       fixed(o.rssMiB), fixed(o.peakMiB)));
    print(QString());
    print(QStringLiteral(
        "Search box over the browser's result (key release to completed text, median of 20):"));
    print(QString());
    print(QStringLiteral("| Rows | Text | ms |"));
    print(QStringLiteral("|---:|---|---:|"));
    for (const Search& s : searches)
        print(QStringLiteral("| %1 | %2 | %3 |")
                  .arg(thousands(s.rows), s.what, QString::number(s.msPerSearch, 'f', 2)));
    print(QString());
    print(QStringLiteral("Grid scrolling (scroll and repaint, median of %1):").arg(runs));
    print(QString());
    print(QStringLiteral("| Rows | to the last row (ms) | page down (ms) |"));
    print(QStringLiteral("|---:|---:|---:|"));
    for (const Scroll& s : scrolls)
        print(QStringLiteral("| %1 | %2 | %3 |")
                  .arg(thousands(s.rows), QString::number(s.toEndMs, 'f', 2),
                       QString::number(s.pageMs, 'f', 2)));
    return 0;
}
