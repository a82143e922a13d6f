// The interaction table browser and the main window's search box over
// synthetic tables (by default of 1,000,000, 3,000,000 and 10,000,000 rows,
// kept between runs, see KeptTable.h), on a server started with the shipped
// option file's settings and the table's index built, as the program has it:
//
// - reading the main window's completion data (every mnn1) right after the
//   server started, as the program does at its start;
// - opening the browser the way the menu does (N2Click until the grid is
//   painted with both counts): the first opening after that (nothing cached
//   but what the completion data's read left in the caches), the second and
//   the tenth, with the parts of an opening on their own;
// - resident memory of this process with the browser open;
// - the browser's search box: key release to the completed text with the
//   grid scrolled to the found row and painted (a name found last, the
//   first row's name, a text no name begins with), without the 200 ms wait;
// - Ctrl+End (to the last row) and a page down in the grid, painted;
// - the main window's search box: key release to the completed text,
//   without the 200 ms wait.
//
// Both counts are checked against the plain statements at every opening. The
// figures are printed as markdown tables.
//
//   QT_QPA_PLATFORM=offscreen bench_views [--work FOLDER] [ROWS ...]
#include "Figures.h"
#include "KeptTable.h"
#include "Synthetic.h"
#include "app/Windows.h"
#include "checker/TForm2.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/DiskSpace.h"
#include "store/NameIndex.h"
#include "store/PagedResult.h"
#include "store/Query.h"
#include "store/RowKeys.h"
#include "store/RowStream.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"
#include "support/RecordingMessages.h"
#include "support/TestServer.h"
#include "ui/DataGrid.h"
#include "ui/IncrementalSearch.h"
#include "ui/RecordCountLabel.h"
#include "ui/core/Termination.h"
#include "views/TForm4.h"
#include "views/core/Browser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using bench::median;
using bench::memoryMiB;
using bench::ms;
using bench::print;
using bench::thousands;

namespace
{

const int openings = 10;
const int searchRuns = 20;

QString fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

// Notes the end of the first paint of a widget after arm().
class PaintWatch : public QObject
{
public:
    void arm(QWidget* w, QElapsedTimer* t)
    {
        painted = false;
        timer = t;
        m_widget = w;
        w->installEventFilter(this);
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

struct Figures {
    int rows = 0;
    int names = 0;
    QList<double> open;
    double keysMs = 0, scannedMs = 0, countFirstMs = 0, countAgainMs = 0, firstPageMs = 0;
    double rssOpenMiB = 0, peakMiB = 0;
    bool countsRight = true;
    QList<QPair<QString, double>> browserSearch;
    double toEndFirstMs = 0, toEndMs = 0, pageDownMs = 0;
    double completionReadMs = 0, completionRssMiB = 0;
    QList<QPair<QString, double>> mainSearch;
};

QString scalar(store::Query& q, const QString& sql)
{
    q.openSql({sql});
    const QString value = q.field(0);
    q.close();
    return value;
}

// Key release to completed text (the search delay set to 0): the whole text
// in one key release, one search. `done` tells when what follows the search
// (the grid scrolled and painted) has happened.
template <typename Done> double searchMs(ui::IncrementalSearch* box, const QString& text, Done done)
{
    QList<double> times;
    for (int run = 0; run < searchRuns; ++run) {
        // Back to an empty last search, so that the text below differs from it.
        box->clear();
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
        (void)QTest::qWaitFor([&] { return box->lastSearchText().isEmpty(); }, 5000);
        QElapsedTimer timer;
        timer.start();
        box->insert(text);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key(text.back().toUpper().unicode()),
                            QString(text.back()), Qt::NoModifier);
        (void)QTest::qWaitFor([&] { return box->lastSearchText() == box->text(); }, 5000);
        done();
        times.append(ms(timer));
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<int> sizes;
    QString work = bench::defaultWork();
    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QStringLiteral("--work") && !args.isEmpty())
            work = args.takeFirst();
        else
            sizes.append(arg.toInt());
    }
    if (sizes.isEmpty())
        sizes = {1000000, 3000000, 10000000};

    const QString startLoad = bench::loadAverage();
    QList<Figures> all;
    QString version;
    try {
        for (const int rows : sizes) {
            Figures f;
            f.rows = rows;
            const std::optional<bench::KeptTable> kept = bench::keptTable(work, rows);
            if (!kept)
                return 1;
            const QStringList& byFirstRow = kept->byFirstRow;
            QString expectedNames;
            // The server comes up anew, as at a start of the program: nothing
            // in its caches but what the system's file cache keeps.
            const std::unique_ptr<TestServer> running =
                TestServer::kept(TestServer::Tuning::Shipped, kept->folder);
            TestServer& server = *running;
            if (!server.isUp()) {
                std::fprintf(stderr, "test server is not up: %s\n", qPrintable(server.error()));
                return 1;
            }
            {
                store::Connection indexing(server.settings());
                const store::vzaumod::index::Build build =
                    store::vzaumod::index::ensure(indexing, store::freeSpace(server.dataDir()));
                if (!build.built) {
                    std::fprintf(stderr, "the index could not be built: %s\n", qPrintable(build.reason));
                    return 1;
                }
                store::Query q(indexing);
                version = scalar(q, QStringLiteral("select version()"));
                q.openSql({store::vzaumod::medicineCountStatement()});
                expectedNames = QString::number(q.recordCount());
                q.close();
                const QString why = server.restart();
                if (!why.isEmpty()) {
                    std::fprintf(stderr, "restart failed: %s\n", qPrintable(why));
                    return 1;
                }
            }
            f.names = int(byFirstRow.size());

            store::Connection connection(server.settings());
            RecordingMessages boxes;
            ui::Termination termination;
            app::MainWindowCommands commands;
            store::TableNames names;
            auto main = std::make_unique<TForm2>(connection, names, boxes, commands, termination);
            auto browser = std::make_unique<TForm4>(connection, names, boxes, main.get());
            commands.setTargets({nullptr, browser.get(), nullptr, nullptr, nullptr});
            // As at a start: the main window's completion data are read first.
            {
                QElapsedTimer timer;
                timer.start();
                main->openCompletionData();
                f.completionReadMs = ms(timer);
                f.completionRssMiB = memoryMiB("VmRSS:");
            }

            // N2Click until the grid and both counts are painted.
            for (int run = 0; run < openings; ++run) {
                QElapsedTimer timer;
                PaintWatch watch;
                watch.arm(browser->wwDBGrid1->viewport(), &timer);
                QTimer::singleShot(0, browser.get(), [&] {
                    if (!QTest::qWaitFor([&] { return watch.painted; }, 30000))
                        std::fprintf(stderr, "the browser was never painted\n");
                    if (browser->LMDDBInformationLabel1->text() != QString::number(rows) ||
                        browser->Label4->text() != expectedNames) {
                        f.countsRight = false;
                        std::fprintf(stderr, "counts shown: %s and %s, expected %d and %s\n",
                                     qPrintable(browser->LMDDBInformationLabel1->text()),
                                     qPrintable(browser->Label4->text()), rows, qPrintable(expectedNames));
                    }
                    if (run == openings - 1)
                        f.rssOpenMiB = memoryMiB("VmRSS:");
                    browser->BitBtn1->click();
                });
                timer.start();
                main->N2Click();
                f.open.append(watch.atMs);
            }
            if (!boxes.shown.isEmpty())
                std::fprintf(stderr, "boxes came up: %s\n", qPrintable(boxes.texts().join(QLatin1Char('|'))));
            std::fprintf(stderr, "%d rows: first opening %.0f ms, second %.0f ms\n", rows, f.open.at(0),
                         f.open.at(1));

            // The parts of an opening on their own: through the index, and for
            // comparison the pass over every row's id and name.
            {
                store::Query q(connection);
                QList<double> keys, countAgain, scanned;
                for (int run = 0; run < 3; ++run) {
                    QElapsedTimer timer;
                    timer.start();
                    if (auto rowKeys = store::RowKeys::find(connection, store::vzaumod::browserResult()))
                        scanned.append(ms(timer));
                    store::PagedResult result;
                    // Nothing kept from an opening before.
                    views::BrowserMemory memory;
                    timer.restart();
                    views::openBrowser(connection, names, result, memory);
                    keys.append(ms(timer));
                    timer.restart();
                    (void)result.text(0, 1);
                    if (run == 0)
                        f.firstPageMs = ms(timer);
                    timer.restart();
                    q.openSql({store::vzaumod::medicineCountStatement()});
                    countAgain.append(ms(timer));
                }
                f.keysMs = median(keys);
                f.scannedMs = median(scanned);
                f.countAgainMs = median(countAgain);
                // The count as a first opening asks it: not yet in the query cache.
                q.execSql({QStringLiteral("reset query cache")});
                QElapsedTimer timer;
                timer.start();
                q.openSql({store::vzaumod::medicineCountStatement()});
                f.countFirstMs = ms(timer);
                q.close();
            }

            // The browser open: its search box and scrolling.
            browser->show();
            if (!QTest::qWaitForWindowExposed(browser.get()))
                std::fprintf(stderr, "the browser was never exposed\n");
            ui::DataGrid* grid = browser->wwDBGrid1;
            ui::IncrementalSearch* box = browser->wwIncrementalSearch1;
            box->setSearchDelay(0);
            const auto painted = [grid] {
                QCoreApplication::processEvents();
                grid->viewport()->repaint();
            };
            const QList<QPair<QString, QString>> texts = {
                {QStringLiteral("the name found last (whole name)"), byFirstRow.last()},
                {QStringLiteral("the first row's name (4 letters)"), byFirstRow.first().left(4)},
                {QStringLiteral("a text no name begins with"), QStringLiteral("ЪЪЪ")}};
            for (const auto& [what, text] : texts)
                f.browserSearch.append({what, searchMs(box, text, painted)});
            {
                QList<double> toEnd, page;
                for (int run = 0; run < 5; ++run) {
                    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
                    grid->viewport()->repaint();
                    QElapsedTimer timer;
                    timer.start();
                    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
                    grid->viewport()->repaint();
                    toEnd.append(ms(timer));
                    if (grid->currentIndex().row() != rows - 1)
                        std::fprintf(stderr, "Ctrl+End did not reach the last row\n");
                    grid->setCurrentRow(rows / 2);
                    grid->viewport()->repaint();
                    timer.restart();
                    QTest::keyClick(grid, Qt::Key_PageDown);
                    grid->viewport()->repaint();
                    page.append(ms(timer));
                }
                f.toEndFirstMs = toEnd.first();
                f.toEndMs = median(toEnd);
                f.pageDownMs = median(page);
            }
            browser->hide();
            f.peakMiB = memoryMiB("VmHWM:");

            // The main window's search box.
            {
                main->show();
                if (!QTest::qWaitForWindowExposed(main.get()))
                    std::fprintf(stderr, "the main window was never exposed\n");
                ui::IncrementalSearch* search = main->wwIncrementalSearch1;
                search->setSearchDelay(0);
                const auto nothing = [] {};
                const QString last = byFirstRow.last();
                f.mainSearch.append({QStringLiteral("the name found last (3 letters)"),
                                     searchMs(search, last.left(3), nothing)});
                f.mainSearch.append(
                    {QStringLiteral("the name found last (whole name)"), searchMs(search, last, nothing)});
                f.mainSearch.append({QStringLiteral("a text no name begins with"),
                                     searchMs(search, QStringLiteral("ЪЪЪ"), nothing)});
                main->hide();
            }
            browser.reset();
            main.reset();
            all.append(f);
        }
    } catch (const store::DbFailure& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    }

    print(QStringLiteral("Machine: %1, nproc %2; load average at start %3, at end %4; Qt platform: %5")
              .arg(bench::cpuModel(), QString::number(QThread::idealThreadCount()), startLoad,
                   bench::loadAverage(), QGuiApplication::platformName()));
    print(QStringLiteral("MariaDB: %1, started with the tuning of app/dist/my.cnf").arg(version));
    print(QStringLiteral("Table: synthetic vzaumod, rows/20 distinct names, texts up to 255 characters"));
    print(QString());
    print(QStringLiteral("Opening the browser (N2Click until the grid is painted with both counts), ms; "
                         "the first opening after the server started:"));
    print(QString());
    print(QStringLiteral("| Rows | 1st | 2nd | 10th | slowest | counts right | result and counts opened "
                         "through the index | every id and name read instead | group by, first / again | "
                         "first page |"));
    print(QStringLiteral("|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|"));
    for (const Figures& f : all)
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 / %10 | %11 |")
                  .arg(thousands(f.rows), fixed(f.open.at(0)), fixed(f.open.at(1)), fixed(f.open.last()),
                       fixed(*std::max_element(f.open.begin(), f.open.end())),
                       f.countsRight ? QStringLiteral("yes") : QStringLiteral("NO"), fixed(f.keysMs),
                       fixed(f.scannedMs), fixed(f.countFirstMs))
                  .arg(fixed(f.countAgainMs), fixed(f.firstPageMs, 2)));
    print(QString());
    print(QStringLiteral("Resident memory of this process (MiB):"));
    print(QString());
    print(
        QStringLiteral("| Rows | main window's completion data read | browser open (10th opening) | peak |"));
    print(QStringLiteral("|---:|---:|---:|---:|"));
    for (const Figures& f : all)
        print(QStringLiteral("| %1 | %2 | %3 | %4 |")
                  .arg(thousands(f.rows), fixed(f.completionRssMiB), fixed(f.rssOpenMiB), fixed(f.peakMiB)));
    print(QString());
    print(QStringLiteral("Browser: search box (key release to completed text, grid scrolled and painted; "
                         "median of %1, without the 200 ms wait) and scrolling (painted), ms:")
              .arg(searchRuns));
    print(QString());
    print(QStringLiteral("| Rows | Text | ms |"));
    print(QStringLiteral("|---:|---|---:|"));
    for (const Figures& f : all) {
        for (const auto& [what, value] : f.browserSearch)
            print(QStringLiteral("| %1 | %2 | %3 |").arg(thousands(f.rows), what, fixed(value, 2)));
        print(QStringLiteral("| %1 | Ctrl+End, first time / median of 5 | %2 / %3 |")
                  .arg(thousands(f.rows), fixed(f.toEndFirstMs, 2), fixed(f.toEndMs, 2)));
        print(QStringLiteral("| %1 | page down from the middle | %2 |")
                  .arg(thousands(f.rows), fixed(f.pageDownMs, 2)));
    }
    print(QString());
    print(QStringLiteral("Main window: reading the completion data, and the search box (key release to "
                         "completed text, median of %1, without the 200 ms wait), ms:")
              .arg(searchRuns));
    print(QString());
    print(QStringLiteral("| Rows | Distinct names | Text | ms |"));
    print(QStringLiteral("|---:|---:|---|---:|"));
    for (const Figures& f : all) {
        print(QStringLiteral("| %1 | %2 | reading the completion data | %3 |")
                  .arg(thousands(f.rows), thousands(f.names), fixed(f.completionReadMs)));
        for (const auto& [what, value] : f.mainSearch)
            print(QStringLiteral("| %1 | %2 | %3 | %4 |")
                      .arg(thousands(f.rows), thousands(f.names), what, fixed(value, 2)));
    }
    return 0;
}
