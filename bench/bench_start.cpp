// The start of the real program over interaction tables of 10,000, 100,000
// and 1,000,000 rows in its own program folder: from starting the process to
// its main window on the screen, the resident memory at the main window, and
// the main window's search box completing a name (keys pressed on the X
// server, the completed text seen on the screen).
//
// Needs an X server without a window manager to itself: run it through
// bench/start-benchmark.sh, which gives it an Xvfb of its own (and a network
// namespace; the program's server uses no network, but the benchmark then
// meets nothing of the machine's).
//
// The program folders are made once under the work folder (default
// /tmp/selvarin-bench-start): the program, its launchers and option file
// from the build's program folder, and as its data folder the one of the
// synthetic table the other benchmarks use too (KeptTable.h, made once
// under --tables, by default that of the other benchmarks; no unread news;
// the program folder's "data" is a link to it). A data folder without the
// table's index gets it at the program's first start on it: that start is
// the one not counted, and its time is printed. The program and its fixed
// files are copied again at every run of the benchmark.
//
//   bench_start [--runs N] [--work FOLDER] [--tables FOLDER] [ROWS ...]
//   (ROWS: 1000000 3000000 10000000 by default)
#include "Figures.h"
#include "KeptTable.h"
#include "Synthetic.h"
#include "app/lifecycle/DataFolder.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using bench::median;
using bench::memoryMiB;
using bench::print;
using bench::thousands;

namespace
{

const quint32 seed = 20261212;
const char* mainTitle = "Selvarin (ver 1.0.0.0 b)";
const char* browserTitle = "База данных препаратов";
const int browserOpenings = 10;
// The fixed wait of the search box.
const double searchDelayMs = 200;

using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);
using FakeMotionEvent = int (*)(Display*, int, int, int, unsigned long);
using FakeButtonEvent = int (*)(Display*, unsigned int, int, unsigned long);

QString fixed(double value, int decimals = 0)
{
    return QString::number(value, 'f', decimals);
}

bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            QFile::remove(target);
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

// The X server: finding the main window, its pixels, keys and the pointer.
class XServer
{
public:
    bool open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        // Windows come and go while they are looked at (menus, hints): a
        // request about one that is gone fails and is passed over.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_fakeKey =
            reinterpret_cast<FakeKeyEvent>(QLibrary::resolve(QStringLiteral("Xtst"), 6, "XTestFakeKeyEvent"));
        m_fakeMotion = reinterpret_cast<FakeMotionEvent>(
            QLibrary::resolve(QStringLiteral("Xtst"), 6, "XTestFakeMotionEvent"));
        m_fakeButton = reinterpret_cast<FakeButtonEvent>(
            QLibrary::resolve(QStringLiteral("Xtst"), 6, "XTestFakeButtonEvent"));
        return m_fakeKey && m_fakeMotion && m_fakeButton;
    }
    ~XServer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The viewable top-level window with the title; 0 when there is none.
    Window find(const char* title)
    {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (name(children[i]) == QByteArray(title))
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    // A window's title in UTF-8: _NET_WM_NAME, else WM_NAME (which holds
    // Latin-1 only).
    QByteArray name(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QByteArray out;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 1024,
                               False, XInternAtom(m_display, "UTF8_STRING", False), &type, &format, &items,
                               &after, &data) == Success &&
            data && format == 8)
            out = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items));
        if (data)
            XFree(data);
        if (!out.isEmpty())
            return out;
        char* latin = nullptr;
        if (XFetchName(m_display, window, &latin) && latin) {
            out = QString::fromLatin1(latin).toUtf8();
            XFree(latin);
        }
        return out;
    }

    QRect geometry(Window window)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_display, window, &a))
            return QRect();
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return QRect(x, y, a.width, a.height);
    }

    // A digest of the pixels of a part of a window; empty when they cannot be read.
    QByteArray pixels(Window window, const QRect& part, bool* uniform = nullptr)
    {
        XImage* image = XGetImage(m_display, window, part.x(), part.y(), unsigned(part.width()),
                                  unsigned(part.height()), AllPlanes, ZPixmap);
        if (!image)
            return QByteArray();
        const QByteArrayView data(image->data, qsizetype(image->bytes_per_line) * image->height);
        if (uniform) {
            *uniform = true;
            const unsigned long first = XGetPixel(image, 0, 0);
            for (int y = 0; y < image->height && *uniform; y += 3) {
                for (int x = 0; x < image->width; x += 3) {
                    if (XGetPixel(image, x, y) != first) {
                        *uniform = false;
                        break;
                    }
                }
            }
        }
        const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Md5);
        XDestroyImage(image);
        return digest;
    }

    void movePointer(const QPoint& at)
    {
        m_fakeMotion(m_display, DefaultScreen(m_display), at.x(), at.y(), 0);
        XSync(m_display, False);
    }

    void click(const QPoint& at)
    {
        movePointer(at);
        m_fakeButton(m_display, 1, True, 0);
        m_fakeButton(m_display, 1, False, 0);
        XSync(m_display, False);
    }

    void key(unsigned int code)
    {
        m_fakeKey(m_display, code, True, 0);
        m_fakeKey(m_display, code, False, 0);
    }
    void sync() { XSync(m_display, False); }

    // Asks the window to close, as a window manager's close box does.
    void close(Window window)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    FakeKeyEvent m_fakeKey = nullptr;
    FakeMotionEvent m_fakeMotion = nullptr;
    FakeButtonEvent m_fakeButton = nullptr;
};

// The X key code of a Russian letter on the Russian layout (the search box
// types them so from a US layout too); 0 for anything else.
unsigned int keyCodeOf(QChar letter)
{
    static const QString rows[] = {QStringLiteral("йцукенгшщзхъ"), QStringLiteral("фывапролджэ"),
                                   QStringLiteral("ячсмитьбю")};
    static const unsigned int firstCode[] = {24, 38, 52};
    const QChar c = letter.toLower();
    if (c == QLatin1Char(' '))
        return 65;
    if (c == QChar(0x0451)) // ё
        return 49;
    for (int row = 0; row < 3; ++row) {
        const qsizetype at = rows[row].indexOf(c);
        if (at >= 0)
            return firstCode[row] + unsigned(at);
    }
    return 0;
}

// A name to type: of those whose first row comes last, one that the text
// typed (all but its last three letters) completes to and that no earlier
// name begins with, so that the search looks through nearly every name.
QString nameToType(const QStringList& byFirstRow, QString* typed)
{
    for (qsizetype i = byFirstRow.size() - 1; i >= 0 && i >= byFirstRow.size() - 200; --i) {
        const QString name = byFirstRow.at(i);
        const QString prefix = name.left(name.size() - 3);
        if (prefix.size() < 4)
            continue;
        bool typeable = true;
        for (QChar c : prefix)
            typeable = typeable && keyCodeOf(c) != 0;
        if (!typeable)
            continue;
        bool earlier = false;
        for (qsizetype j = 0; j < i && !earlier; ++j)
            earlier = byFirstRow.at(j).startsWith(prefix, Qt::CaseInsensitive);
        if (!earlier) {
            *typed = prefix;
            return name;
        }
    }
    return QString();
}

struct Folder {
    QString path;
    QStringList byFirstRow;
};

// The program folder of a table size: made once, the program copied anew,
// the data folder that of the kept table.
std::optional<Folder> programFolder(const QString& work, const QString& tables, int rows)
{
    Folder folder;
    folder.path = QStringLiteral("%1/rows-%2/").arg(work).arg(rows);
    const std::optional<bench::KeptTable> kept = bench::keptTable(tables, rows);
    if (!kept)
        return std::nullopt;
    folder.byFirstRow = kept->byFirstRow;
    if (!QDir().mkpath(folder.path))
        return std::nullopt;
    const QString data = folder.path + QStringLiteral("data");
    const QString target = QDir(kept->folder).absoluteFilePath(QStringLiteral("data"));
    if (QFileInfo(data).symLinkTarget() != target) {
        if (QFileInfo(data).isSymLink())
            QFile::remove(data);
        else
            QDir(data).removeRecursively();
        if (!QFile::link(target, data)) {
            std::fprintf(stderr, "cannot link %s to %s\n", qPrintable(data), qPrintable(target));
            return std::nullopt;
        }
    }
    const QString dist = TestServer::distDir() + QLatin1Char('/');
    for (const char* file : {"selvarin", "my.cnf", "mysqld-max", "mysqladmin"}) {
        const QString name = QString::fromLatin1(file);
        QFile::remove(folder.path + name);
        if (!QFile::copy(dist + name, folder.path + name)) {
            std::fprintf(stderr, "cannot copy %s from %s\n", file, qPrintable(dist));
            return std::nullopt;
        }
    }
    if (!copyTree(dist + QStringLiteral("share"), folder.path + QStringLiteral("share")))
        return std::nullopt;
    return folder;
}

struct Run {
    double windowMs = -1;
    double paintedMs = -1;
    double rssAtWindowMiB = 0;
    double rssSettledMiB = 0;
    double completionMs = -1;
    // The table browser from the menu, opening after opening.
    QList<double> browserMs;
    double rssBrowserMiB = 0;
};

// Waits until the window is on the screen and painted; 0 when it does not come.
Window waitWindow(XServer& screen, const char* title, const QElapsedTimer& timer, qint64 ms)
{
    Window window = 0;
    while (timer.elapsed() < ms && !(window = screen.find(title)))
        QThread::usleep(300);
    if (!window)
        return 0;
    const QRect frame = screen.geometry(window);
    for (;;) {
        bool uniform = true;
        screen.pixels(window, QRect(0, 0, frame.width(), frame.height()), &uniform);
        if (!uniform || timer.elapsed() >= ms)
            return window;
        QThread::usleep(300);
    }
}

// One start of the program: until its window is on the screen, then the
// search box, then closed by its close box.
Run startOnce(XServer& screen, const Folder& folder, const QString& typed, const QString& runtime)
{
    Run run;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());

    QElapsedTimer timer;
    timer.start();
    program.start(folder.path + QStringLiteral("selvarin"), {});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "the program did not start\n");
        return run;
    }
    const qint64 pid = program.processId();
    Window window = 0;
    // A first start on a data folder of an earlier build builds the table's index.
    while (timer.elapsed() < 1200000 && program.state() == QProcess::Running) {
        window = screen.find(mainTitle);
        if (window)
            break;
        QThread::usleep(500);
    }
    if (!window) {
        std::fprintf(stderr, "no main window\n");
        program.kill();
        program.waitForFinished(10000);
        return run;
    }
    run.windowMs = bench::ms(timer);
    run.rssAtWindowMiB = memoryMiB(pid, "VmRSS:");
    const QRect frame = screen.geometry(window);
    // Painted: its pixels are no longer all of one colour.
    while (timer.elapsed() < 60000) {
        bool uniform = true;
        screen.pixels(window, QRect(0, 0, frame.width(), frame.height()), &uniform);
        if (!uniform)
            break;
        QThread::usleep(500);
    }
    run.paintedMs = bench::ms(timer);

    // Settled: the resident memory while the physician looks at the window.
    QThread::msleep(1500);
    run.rssSettledMiB = memoryMiB(pid, "VmRSS:");

    // The search box holds the focus; keys go to the window under the pointer.
    screen.movePointer(frame.topLeft() + QPoint(frame.width() / 2, 60));
    QThread::msleep(300);
    const QRect band(0, 0, frame.width(), qMin(frame.height(), 120));
    QList<QPair<double, QByteArray>> seen;
    QElapsedTimer typing;
    for (QChar c : typed)
        screen.key(keyCodeOf(c));
    screen.sync();
    typing.start();
    while (typing.elapsed() < 1500) {
        seen.append({bench::ms(typing), screen.pixels(window, band)});
        QThread::usleep(300);
    }
    // The completed text is what the box shows at the end, the caret shown
    // or not (it blinks every 500 ms): the first time one of those pictures
    // is on the screen is the time the completion took.
    QSet<QByteArray> completed;
    for (const auto& [at, digest] : seen) {
        if (at >= 850)
            completed.insert(digest);
    }
    for (const auto& [at, digest] : seen) {
        if (completed.contains(digest)) {
            run.completionMs = at;
            break;
        }
    }

    // The table browser from the menu: "База данных", then "Лекарственных
    // средств (локальная)", until the browser is on the screen and painted;
    // then its close box.
    // A click on the empty result list first closes what the search box
    // left open (its completion list takes the next click for itself).
    screen.click(frame.topLeft() + QPoint(300, 450));
    QThread::msleep(300);
    for (int k = 0; k < browserOpenings; ++k) {
        screen.click(frame.topLeft() + QPoint(40, 8));
        QThread::msleep(400);
        QElapsedTimer opening;
        screen.click(frame.topLeft() + QPoint(120, 28));
        opening.start();
        const Window browser = waitWindow(screen, browserTitle, opening, 30000);
        if (!browser) {
            std::fprintf(stderr, "the browser did not come up\n");
            break;
        }
        run.browserMs.append(bench::ms(opening));
        QThread::msleep(300);
        if (k == browserOpenings - 1)
            run.rssBrowserMiB = memoryMiB(pid, "VmRSS:");
        screen.close(browser);
        QDeadlineTimer closed(10000);
        while (screen.find(browserTitle) && !closed.hasExpired())
            QThread::msleep(10);
        QThread::msleep(300);
    }

    screen.close(window);
    if (!program.waitForFinished(30000)) {
        std::fprintf(stderr, "the program did not end; killed\n");
        program.kill();
        program.waitForFinished(10000);
    }
    // Its server lets go of the data folder before the next start.
    QDeadlineTimer gone(60000);
    while (!gone.hasExpired() && app::folderServerRuns(folder.path + QStringLiteral("data")))
        QThread::msleep(100);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    QString work = QStringLiteral("/tmp/selvarin-bench-start");
    QString tables = bench::defaultWork();
    QList<int> sizes;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--runs") && !args.isEmpty())
            runs = args.takeFirst().toInt();
        else if (arg == QLatin1String("--work") && !args.isEmpty())
            work = args.takeFirst();
        else if (arg == QLatin1String("--tables") && !args.isEmpty())
            tables = args.takeFirst();
        else
            sizes.append(arg.toInt());
    }
    if (sizes.isEmpty())
        sizes = {1000000, 3000000, 10000000};

    XServer screen;
    if (!screen.open()) {
        std::fprintf(stderr, "needs an X server (DISPLAY) and libXtst.so.6\n");
        return 1;
    }
    const QString runtime = work + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Size {
        int rows;
        QList<Run> runs;
        // The start not counted: the first on the data folder since the
        // benchmark was built (it builds the table's index when missing).
        double firstWindowMs = -1;
    };
    QList<Size> all;
    const QString startLoad = bench::loadAverage();
    for (const int rows : sizes) {
        const std::optional<Folder> folder = programFolder(work, tables, rows);
        if (!folder)
            return 1;
        QString typed;
        const QString name = nameToType(folder->byFirstRow, &typed);
        if (name.isEmpty()) {
            std::fprintf(stderr, "no name to type\n");
            return 1;
        }
        std::fprintf(stderr, "%d rows: typing \"%s\" (completes to \"%s\")\n", rows, qPrintable(typed),
                     qPrintable(name));
        Size size{rows, {}, -1};
        // The first run is not counted: it fills the system's file cache.
        for (int r = 0; r <= runs; ++r) {
            const Run run = startOnce(screen, *folder, typed, runtime);
            std::fprintf(
                stderr, "  run %d: window %.0f ms, painted %.0f ms, %.1f / %.1f MiB, completion %.0f ms\n", r,
                run.windowMs, run.paintedMs, run.rssAtWindowMiB, run.rssSettledMiB, run.completionMs);
            QStringList openings;
            for (double ms : run.browserMs)
                openings << fixed(ms);
            std::fprintf(stderr, "  run %d: browser openings %s ms, %.1f MiB with it open\n", r,
                         qPrintable(openings.join(QLatin1Char(' '))), run.rssBrowserMiB);
            if (run.windowMs < 0 || run.browserMs.size() < browserOpenings)
                return 1;
            if (r > 0)
                size.runs.append(run);
            else
                size.firstWindowMs = run.windowMs;
        }
        all.append(size);
    }

    print(QStringLiteral("Machine: %1, nproc %2; load average at start %3, at end %4")
              .arg(bench::cpuModel(), QString::number(QThread::idealThreadCount()), startLoad,
                   bench::loadAverage()));
    print(
        QStringLiteral("The real program under Xvfb (no window manager), its own program folder and server; "
                       "median of %1 starts after one that is not counted (lowest to highest):")
            .arg(runs));
    print(QString());
    print(QStringLiteral(
        "| Rows | start to main window on screen (ms) | to its first paint (ms) | resident at the "
        "window (MiB) | resident a moment later (MiB) | key to completed text on screen (ms) | "
        "the same beyond the 200 ms wait (ms) |"));
    print(QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|"));
    const auto cell = [](const QList<Run>& runs, auto field, int decimals) {
        QList<double> values;
        for (const Run& run : runs)
            values.append(field(run));
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return QStringLiteral("%1 (%2 to %3)")
            .arg(fixed(median(values), decimals), fixed(*low, decimals), fixed(*high, decimals));
    };
    for (const Size& s : all)
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                  .arg(thousands(s.rows),
                       cell(
                           s.runs, [](const Run& r) { return r.windowMs; }, 0),
                       cell(
                           s.runs, [](const Run& r) { return r.paintedMs; }, 0),
                       cell(
                           s.runs, [](const Run& r) { return r.rssAtWindowMiB; }, 1),
                       cell(
                           s.runs, [](const Run& r) { return r.rssSettledMiB; }, 1),
                       cell(
                           s.runs, [](const Run& r) { return r.completionMs; }, 0),
                       cell(
                           s.runs, [](const Run& r) { return r.completionMs - searchDelayMs; }, 0)));
    print(QString());
    for (const Size& s : all)
        print(QStringLiteral("%1 rows: the start not counted took %2 ms to the main window.")
                  .arg(thousands(s.rows), fixed(s.firstWindowMs)));
    print(QString());
    print(QStringLiteral("The table browser from the main window's menu (click on \"Лекарственных средств "
                         "(локальная)\" to the browser on the screen and painted with its rows and counts), "
                         "median of the starts (lowest to highest):"));
    print(QString());
    print(QStringLiteral(
        "| Rows | 1st opening (ms) | 2nd (ms) | 10th (ms) | slowest of all (ms) | resident with "
        "the browser open (MiB) |"));
    print(QStringLiteral("|---:|---:|---:|---:|---:|---:|"));
    for (const Size& s : all)
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                  .arg(thousands(s.rows),
                       cell(
                           s.runs, [](const Run& r) { return r.browserMs.at(0); }, 0),
                       cell(
                           s.runs, [](const Run& r) { return r.browserMs.at(1); }, 0),
                       cell(
                           s.runs, [](const Run& r) { return r.browserMs.last(); }, 0),
                       cell(
                           s.runs,
                           [](const Run& r) {
                               return *std::max_element(r.browserMs.begin(), r.browserMs.end());
                           },
                           0),
                       cell(
                           s.runs, [](const Run& r) { return r.rssBrowserMiB; }, 1)));
    return 0;
}
