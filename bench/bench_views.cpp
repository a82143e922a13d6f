// Wall time of opening the interaction table browser over synthetic tables:
// from N2Click until the window is painted with its counts, the parts of it,
// the completing search over the browser's result, and scrolling the grid.
// The figures are printed as markdown tables.
//
// Run it with a display or with QT_QPA_PLATFORM=offscreen.
#include "Figures.h"
#include "Synthetic.h"
#include "app/Windows.h"
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/ResultModel.h"
#include "store/Vzaumod.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/DataGrid.h"
#include "ui/IncrementalSearch.h"
#include "ui/RecordCountLabel.h"
#include "ui/core/Termination.h"
#include "views/TForm4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using bench::median;
using bench::memoryMiB;
using bench::ms;
using bench::print;
using bench::thousands;

namespace
{

const int tableSizes[] = {10000, 100000};
const int runs = 5;
const quint32 seed = 20261212;

double maximum(const QList<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

QString fixed(double value)
{
    return QString::number(value, 'f', 1);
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

        RecordingMessages boxes;
        ui::Termination termination;
        app::MainWindowCommands commands;
        TForm2 main(connection, boxes, commands, termination);
        TForm4 browser(connection, boxes, &main);
        commands.setTargets({nullptr, &browser, nullptr, nullptr, nullptr});

        for (const int rows : tableSizes) {
            QElapsedTimer fillTimer;
            fillTimer.start();
            // The names in the order of their first row: the browser's first
            // and the one it shows last.
            const QStringList names =
                bench::fillTable(fill, rows, {seed, 40, bench::TextEnd::WholeWord}).byFirstRow;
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
    } catch (const store::DbFailure& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    }

    print(QStringLiteral("Machine: %1, nproc %2; Qt platform: %3")
              .arg(bench::cpuModel(), QString::number(QThread::idealThreadCount()),
                   QGuiApplication::platformName()));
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
