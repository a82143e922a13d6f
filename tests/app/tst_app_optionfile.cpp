// Program folder, the server's option file and the start and stop commands.
#include "app/lifecycle/OptionFile.h"
#include "app/lifecycle/ProgramFolder.h"
#include "app/lifecycle/ServerCommands.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using app::LineBuffer;
using app::OptionFileFailure;

namespace
{

// Returns a marker instead of an empty array when the file cannot be opened. A comparison against
// expected contents then fails visibly, rather than matching an empty original such as the one in
// the "empty file" row.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Truncates first and reports success only when the open worked and every byte was written, so a
// short write counts as a failure.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Numbered lines with 8-bit bytes, blanks and tabs in them, every tenth one empty.
QList<QByteArray> sampleLines(int count)
{
    QList<QByteArray> lines;
    for (int i = 1; i <= count; ++i)
        lines.append(i % 10 == 0 ? QByteArray() : "opt" + QByteArray::number(i) + "=\xC2\xE0\xF0 \t\xFF x");
    return lines;
}

QByteArray joined(const QList<QByteArray>& lines, const QByteArray& eol, bool finalBreak)
{
    QByteArray text = lines.join(eol);
    // An empty list stays an empty text even with finalBreak set, so joined never yields a lone
    // line break.
    if (finalBreak && !lines.isEmpty())
        text += eol;
    return text;
}

// File access for the lifetime of the object is checked as the user nobody.
// Tests run as root, to whom permission bits do not apply; setfsuid() drops
// that for file access only, in this thread only. As another user the bits
// already apply and nothing changes.
class AsUnprivileged
{
public:
    AsUnprivileged()
    {
        // Only root is switched: for any other user the permission bits already apply, and
        // m_switched stays false.
        if (geteuid() != 0)
            return;
        setfsgid(nobody);
        setfsuid(nobody);
        m_switched = true;
    }
    ~AsUnprivileged()
    {
        if (m_switched) {
            // Undoes the constructor's two calls in reverse order, and only if they were made.
            setfsuid(0);
            setfsgid(0);
        }
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

    // setfsuid with an invalid id changes nothing and returns the current file-system user, so
    // this reads the id back; true when no switch was needed or when the switch to nobody took.
    bool effective() const { return !m_switched || setfsuid(static_cast<uid_t>(-1)) == nobody; }

private:
    // Used as both the file-system user and the file-system group.
    static constexpr uid_t nobody = 65534;
    bool m_switched = false;
};

// Writes beyond the given size fail (EFBIG) while the object lives, for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Keeps the previous limits so the destructor can put them back.
        getrlimit(RLIMIT_FSIZE, &m_old);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of the signal's
        // default action, which ends the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; keeping the hard limit lets the destructor raise the
        // soft one again.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the old handler, so no write can exceed a low limit while
        // the default action is back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

int modeOf(const QString& path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Keeps the permission, setuid, setgid and sticky bits without the file type, so the value
    // compares directly with chmod modes such as 0444; -1 means stat failed.
    return int(status.st_mode & 07777);
}

// The option-file form of a folder inside a quoted value: backslash and
// double quote escaped.
QByteArray quotedValue(const QString& folder)
{
    QByteArray value = QFile::encodeName(folder);
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // before each quote would be doubled too. Example: a"b\c becomes a\"b\\c.
    value.replace('\\', "\\\\");
    value.replace('"', "\\\"");
    return value;
}

// The options the server (or a client of the group) reads from an option
// file, by the server's own option-file reader.
QStringList serverOptions(const QString& path, const QString& group = QStringLiteral("--mysqld"))
{
    QProcess reader;
    // Runs my_print_defaults, found on PATH, with the file and the group name, and collects what
    // it prints.
    reader.start(QStringLiteral("my_print_defaults"), {QStringLiteral("--defaults-file=") + path, group});
    // A failing reader, or one still running after 20 seconds, yields one marker entry, so every
    // contains() check fails and prints it.
    if (!reader.waitForFinished(20000) || reader.exitCode() != 0)
        return {QStringLiteral("<my_print_defaults failed>")};
    QStringList options;
    // Each printed option is one line; a trailing break leaves an empty last entry, which the
    // contains() checks simply never match.
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        options.append(QFile::decodeName(line));
    return options;
}

// A socket path as the program names it.
const QString socketPath = QStringLiteral("/run/user/1000/selvarin-0123456789abcdef.sock");

QString errorOf(const std::function<void()>& body)
{
    // Only OptionFileFailure is caught; any other exception leaves the test. An empty result means
    // the body finished without a failure, and the tests compare it with QString().
    try {
        body();
    } catch (const OptionFileFailure& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Each slot named X_data supplies rows, and QtTest runs slot X once for each row.
class TestOptionFile : public QObject
{
    Q_OBJECT
private slots:
    void programFolder_data();
    void programFolder();
    void forwardSlashForm();
    void optionLines();

    void splitsLines_data();
    void splitsLines();

    void rewrite_data();
    void rewrite();
    void serverReadsTheFolder_data();
    void serverReadsTheFolder();
    void cannotOpen_data();
    void cannotOpen();
    void cannotCreate_data();
    void cannotCreate();
    void linesNotTheProgramsAreRefused_data();
    void linesNotTheProgramsAreRefused();
    void folderPathTheFileCannotHold_data();
    void folderPathTheFileCannotHold();

    void commands_data();
    void commands();
};

void TestOptionFile::programFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "/opt/selvarin/selvarin"
                           << "/opt/selvarin/";
    QTest::newRow("root") << "/selvarin"
                          << "/";
    QTest::newRow("blanks and cyrillic") << "/tmp/Мои программы/Selvarin 1/selvarin"
                                         << "/tmp/Мои программы/Selvarin 1/";
    // The path is cleaned: "//", "." and "x/.." vanish. Every expected folder ends in a slash, the
    // root "/" included.
    QTest::newRow("redundant parts") << "/opt//x/./../selvarin/selvarin"
                                     << "/opt/selvarin/";
    // A relative program path is resolved against the current directory.
    QTest::newRow("relative") << "bin/selvarin" << QDir::currentPath() + "/bin/";
}

void TestOptionFile::programFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QCOMPARE(app::programFolder(file), folder);
    // On this platform forwardSlashForm leaves these already forward-slashed folders as they are.
    QCOMPARE(app::forwardSlashForm(app::programFolder(file)), folder);
}

void TestOptionFile::forwardSlashForm()
{
#ifdef Q_OS_WIN
    // Backslash separators become forward slashes, and the trailing separator is kept.
    QCOMPARE(app::forwardSlashForm(QStringLiteral("C:\\Apps\\Med\\")), QStringLiteral("C:/Apps/Med/"));
    QCOMPARE(app::forwardSlashForm(QStringLiteral("D:\\")), QStringLiteral("D:/"));
#else
    // A backslash is a character of a folder's name here, not a separator.
    QCOMPARE(app::forwardSlashForm(QStringLiteral("/tmp/bs\\x/")), QStringLiteral("/tmp/bs\\x/"));
    QCOMPARE(app::forwardSlashForm(app::programFolder(QStringLiteral("/tmp/a\\b/selvarin"))),
             QStringLiteral("/tmp/a\\b/"));
#endif
    // Blanks and non-ASCII letters pass unchanged on every platform.
    QCOMPARE(app::forwardSlashForm(QStringLiteral("/a b/Мои/")), QStringLiteral("/a b/Мои/"));
}

void TestOptionFile::optionLines()
{
    const QString forward = QStringLiteral("/opt/Мои программы/Selvarin 1/");
    // Each line is the option name, =", the folder, a fixed suffix and a closing quote. The folder
    // already ends in a slash, so "data" and "share/charsets" follow it directly.
    QCOMPARE(app::baseDirLine(forward), QByteArray(u8"basedir=\"/opt/Мои программы/Selvarin 1/\""));
    QCOMPARE(app::dataDirLine(forward), QByteArray(u8"datadir=\"/opt/Мои программы/Selvarin 1/data\""));
    QCOMPARE(app::charsetsDirLine(forward),
             QByteArray(u8"character_sets-dir=\"/opt/Мои программы/Selvarin 1/share/charsets\""));
    QCOMPARE(app::charsetsDirLine(QStringLiteral("D:/")),
             QByteArray("character_sets-dir=\"D:/share/charsets\""));
    // Backslash and double quote are escaped within the quotes.
    const QString odd = QStringLiteral("/tmp/q\"uo\\te\\n/");
    // Worked example: /tmp/q"uo\te\n/ becomes /tmp/q\"uo\\te\\n/. Here \n is a backslash followed
    // by n, not a line break, and stays two characters.
    QCOMPARE(app::baseDirLine(odd), QByteArray("basedir=\"/tmp/q\\\"uo\\\\te\\\\n/\""));
    QCOMPARE(app::dataDirLine(odd), QByteArray("datadir=\"/tmp/q\\\"uo\\\\te\\\\n/data\""));
}

void TestOptionFile::splitsLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    // CR LF, LF and a lone CR each end a line, and a final break adds no empty line.
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("LF") << QByteArray("a\nb\n") << L{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << L{"a", "b"};
    QTest::newRow("no final break") << QByteArray("a\r\nb") << L{"a", "b"};
    // "\n\r" is two breaks around an empty line, while "\r\r\n" is a lone CR followed by CR LF;
    // both yield "".
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re\r\r\nf")
                           << L{"a", "b", "c", "d", "", "e", "", "f"};
    QTest::newRow("empty lines") << QByteArray("\r\n\n\r") << L{"", "", ""};
    // An empty text holds no lines, not one empty line.
    QTest::newRow("empty file") << QByteArray() << L{};
    // 8-bit bytes, tabs and blanks inside a line are kept byte for byte.
    QTest::newRow("8-bit bytes") << QByteArray("\xC2\xE0\xF0\t \xFF\n\xD0\x9C")
                                 << L{"\xC2\xE0\xF0\t \xFF", "\xD0\x9C"};
}

void TestOptionFile::splitsLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, lines);
    LineBuffer buffer;
    buffer.setText(text);
    QCOMPARE(buffer.lines(), lines);
    // Written back, every line ends in CR LF.
    QByteArray expected;
    for (const QByteArray& line : lines)
        expected += line + "\r\n";
    // text() ends every line in CR LF, the last included, whatever the input used; no lines give
    // an empty text.
    QCOMPARE(buffer.text(), expected);
}

void TestOptionFile::rewrite_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("subfolder");
    // Rows that expect an error put 0 here, and rewrite() never reads it for them.
    QTest::addColumn<int>("lineCount"); // after the rewrite
    QTest::addColumn<QString>("error");

    const QString plain = QStringLiteral("selvarin");
    const QString fancy = QStringLiteral("Мои программы/Selvarin 1");
    const QString tooShort = QStringLiteral("Unable to insert a line");
    QTest::newRow("CR LF") << joined(sampleLines(216), "\r\n", true) << plain << 216 << QString();
    QTest::newRow("LF") << joined(sampleLines(216), "\n", true) << plain << 216 << QString();
    QTest::newRow("lone CR") << joined(sampleLines(216), "\r", true) << plain << 216 << QString();
    QTest::newRow("no final break") << joined(sampleLines(231), "\n", false) << plain << 231 << QString();
    QTest::newRow("blanks and cyrillic")
        << joined(sampleLines(216), "\r\n", true) << fancy << 216 << QString();
    QTest::newRow("longer file") << joined(sampleLines(300), "\r\n", true) << plain << 300 << QString();
    QTest::newRow("215 lines gains 216")
        << joined(sampleLines(215), "\r\n", true) << plain << 216 << QString();
    QTest::newRow("214 lines") << joined(sampleLines(214), "\r\n", true) << plain << 0 << tooShort;
    // Line 75 is appended, then 216 is out of reach.
    QTest::newRow("74 lines") << joined(sampleLines(74), "\r\n", true) << plain << 0 << tooShort;
    // Line 72 is appended, then 75 is out of reach.
    QTest::newRow("71 lines") << joined(sampleLines(71), "\r\n", true) << plain << 0 << tooShort;
    QTest::newRow("70 lines") << joined(sampleLines(70), "\r\n", true) << plain << 0 << tooShort;
    QTest::newRow("empty file") << QByteArray() << plain << 0 << tooShort;

    // The shipped option file, read from the source tree, is used as it stands.
    const QByteArray shipped = readAll(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"));
    QTest::newRow("shipped option file") << shipped << fancy << 216 << QString();
    // A quote, backslashes, a literal backslash-n, a hash and single quotes in the folder name
    // check the escaping of the three written lines.
    QTest::newRow("quote, backslash and hash in the folder")
        << shipped << QStringLiteral("a\"b\\c\\n#d 'e'") << 216 << QString();
}

void TestOptionFile::rewrite()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, subfolder);
    QFETCH(int, lineCount);
    QFETCH(QString, error);

    // XXXXXX gives each run its own folder, which is removed when dir goes out of scope.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-cnf-XXXXXX"));
    QVERIFY(dir.isValid());
    // The folder ends in a slash, the form programFolder returns.
    const QString folder = dir.path() + QLatin1Char('/') + subfolder + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("my.cnf");
    QVERIFY(writeAll(path, original));
    // Keeps the original split into lines, so each written line can be compared with the line at
    // the same index.
    LineBuffer before;
    before.setText(original);

    const QString socket = QStringLiteral("/run/user/1000/selvarin-0123456789abcdef.sock");
    const QString thrown =
        errorOf([&] { app::rewriteOptionFile(folder, app::forwardSlashForm(folder), socket); });
    // The fixed text, and the reason below it.
    QCOMPARE(thrown.section(QStringLiteral("\n\n"), 0, 0), error);
    const QByteArray written = readAll(path);
    // On failure the message must also give the path and the original line count (0 for the empty
    // file), and the file must be left byte for byte.
    if (!error.isEmpty()) {
        QCOMPARE(thrown.section(QStringLiteral("\n\n"), 1),
                 QStringLiteral("Файл настроек сервера базы данных %1 короче, чем нужно (строк в нём: %2), а "
                                "программа записывает строки 72, 75 и 216. Распакуйте программу заново.")
                     .arg(path)
                     .arg(before.lines().size()));
        QCOMPARE(written, original);
        return;
    }

    // Only CR LF line ends, the last line included.
    QVERIFY(written.endsWith("\r\n"));
    // Equal counts of CR, LF and CR LF mean every LF belongs to a CR LF pair and no CR stands
    // alone.
    QCOMPARE(written.count('\r'), written.count('\n'));
    QCOMPARE(written.count("\r\n"), written.count('\n'));
    // Splitting on LF leaves an empty part after the final break; it is removed, and chop() drops
    // each line's CR.
    QList<QByteArray> lines = written.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1);
    QCOMPARE(lines.size(), lineCount);

    // The expected values use the folder escaped by quotedValue; the subfolder a"b, for instance,
    // appears as …/a\"b/.
    const QByteArray fwd = quotedValue(folder);
    QCOMPARE(lines[71], "basedir=\"" + fwd + '"');
    QCOMPARE(lines[74], "datadir=\"" + fwd + "data\"");
    QCOMPARE(lines[215], "character_sets-dir=\"" + fwd + "share/charsets\"");
    // The lines that name the socket name the server's; all others stay.
    int sockets = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // These indexes are the program's own lines; on the "215 lines" row index 215 is new and
        // has no original to compare.
        if (i == 71 || i == 74 || i == 215)
            continue;
        // The original line decides whether a line is a socket line, since its written form always
        // reads socket="…". The socket used has no quote or backslash, so it appears unescaped.
        if (app::classifyLine(before.lines()[i]) == app::OptionLine::Socket) {
            QCOMPARE(lines[i], "socket=\"" + socket.toUtf8() + '"');
            ++sockets;
            continue;
        }
        // Any other line must match its original byte for byte; the message gives the 1-based line
        // number.
        QVERIFY2(lines[i] == before.lines()[i], qPrintable(QStringLiteral("line %1 changed").arg(i + 1)));
    }

    // Runs only for the row with this tag.
    if (QTest::currentDataTag() == QByteArray("shipped option file")) {
        // The shipped file carries the three options on those lines already,
        // and a socket line in each of [client], [mysqladmin] and [mysqld].
        QVERIFY(before.lines()[71].startsWith("basedir="));
        QVERIFY(before.lines()[74].startsWith("datadir="));
        QVERIFY(before.lines()[215].startsWith("character_sets-dir="));
        QCOMPARE(sockets, 3);
    }
}

void TestOptionFile::serverReadsTheFolder_data()
{
    // Rows with characters that carry meaning in an option file (quotes, backslash sequences, a
    // hash, a tab) check that the reader's view of the paths survives the escaping.
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("plain") << QStringLiteral("selvarin");
    QTest::newRow("blanks and cyrillic") << QStringLiteral("Мои программы/Selvarin 1");
    QTest::newRow("double quote") << QStringLiteral("a\"b");
    QTest::newRow("backslashes") << QStringLiteral("bs\\x\\n\\t\\s\\\\");
    QTest::newRow("hash after a quote") << QStringLiteral("q\" #c");
    QTest::newRow("single quotes") << QStringLiteral("'s' \\'t'");
    QTest::newRow("tab") << QStringLiteral("a\tb");
}

// The shipped option file, rewritten for the folder, gives the server exactly
// the program folder's paths.
void TestOptionFile::serverReadsTheFolder()
{
    QFETCH(QString, subfolder);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-cnf-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/') + subfolder + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    // The shipped file is copied unchanged into the folder before it is rewritten.
    QVERIFY(QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"), folder + "my.cnf"));

    const QString programFile = folder + QStringLiteral("selvarin");
    const QString programFolder = app::programFolder(programFile);
    // For a program file inside the folder, programFolder gives back exactly the folder, trailing
    // slash included.
    QCOMPARE(programFolder, folder);
    // The socket path holds a blank and double quotes, so its escaping is checked through the
    // reader too.
    const QString socket = dir.path() + QStringLiteral("/run \"user\"/selvarin-0123456789abcdef.sock");
    app::rewriteOptionFile(programFolder, app::forwardSlashForm(programFolder), socket);

    // Reads the server's own group; on failure the options read are printed.
    const QStringList options = serverOptions(folder + QStringLiteral("my.cnf"));
    QVERIFY2(options.contains(QStringLiteral("--basedir=") + folder), qPrintable(options.join('\n')));
    QVERIFY2(options.contains(QStringLiteral("--datadir=") + folder + QStringLiteral("data")),
             qPrintable(options.join('\n')));
    QVERIFY2(
        options.contains(QStringLiteral("--character_sets-dir=") + folder + QStringLiteral("share/charsets")),
        qPrintable(options.join('\n')));
    // The server and its clients reach each other through the socket only.
    QVERIFY2(options.contains(QStringLiteral("--socket=") + socket), qPrintable(options.join('\n')));
    // Networking is off, and no option starting with --port or --bind may appear.
    QVERIFY(options.contains(QStringLiteral("--skip-networking")));
    for (const QString& option : options)
        QVERIFY2(!option.startsWith(QLatin1String("--port")) && !option.startsWith(QLatin1String("--bind")),
                 qPrintable(option));
    // The client and administration groups must name the same socket and the socket protocol.
    for (const QString& group : {QStringLiteral("client"), QStringLiteral("mysqladmin")}) {
        const QStringList client = serverOptions(folder + QStringLiteral("my.cnf"), group);
        QVERIFY2(client.contains(QStringLiteral("--socket=") + socket), qPrintable(client.join('\n')));
        QVERIFY(client.contains(QStringLiteral("--protocol=socket")));
    }

    // The start command hands the server the option file and the socket as
    // one argument each.
    QCOMPARE(app::SystemLauncher::arguments(app::startCommand(programFolder, socket).parameters),
             (QStringList{QStringLiteral("--defaults-file=") + folder + QStringLiteral("my.cnf"),
                          QStringLiteral("--socket=") + socket}));
}

void TestOptionFile::cannotOpen_data()
{
    // kind indexes the reasons in cannotOpen: 0 for no file, 1 for an unreadable file, 2 for a
    // folder in the file's place.
    QTest::addColumn<int>("kind");
    QTest::newRow("missing") << 0;
    QTest::newRow("not readable") << 1;
    QTest::newRow("a folder") << 2;
}

void TestOptionFile::cannotOpen()
{
    QFETCH(int, kind);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-cnf-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/Мои программы/");
    QVERIFY(QDir().mkpath(folder));
    // The temporary folder is created private, and 0755 lets nobody reach the folder inside it.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString path = folder + QStringLiteral("my.cnf");
    const QByteArray original = joined(sampleLines(216), "\r\n", true);
    if (kind == 1) {
        QVERIFY(writeAll(path, original));
        // Write permission only, so the unprivileged check cannot read the file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (kind == 2) {
        // A folder takes the option file's name.
        QVERIFY(QDir().mkdir(path));
    }

    QString thrown;
    {
        // The guard lives only in this block, so root's file access is back before the checks
        // below read the file.
        AsUnprivileged guard;
        // Makes sure the check really runs as nobody; otherwise root would read every file.
        QVERIFY(guard.effective());
        thrown = errorOf([&] { app::rewriteOptionFile(folder, folder, socketPath); });
    }
    const QString reasons[] = {
        QStringLiteral("Нет файла настроек сервера базы данных %1. Распакуйте программу заново."),
        QStringLiteral("У вас нет прав на чтение файла настроек сервера базы данных %1. Обратитесь к "
                       "администратору компьютера."),
        QStringLiteral("На месте файла настроек сервера базы данных %1 лежит папка. Распакуйте программу "
                       "заново.")};
    // The message is "Cannot open file" with the path, a blank line, then the reason with the path
    // filled in.
    QCOMPARE(thrown,
             QStringLiteral("Cannot open file ") + path + QStringLiteral("\n\n") + reasons[kind].arg(path));
    if (kind == 0)
        QVERIFY(!QFile::exists(path));
    if (kind == 1) {
        // Readable again for the check (root reads it anyway, its owner not).
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(path), original);
    }
}

void TestOptionFile::cannotCreate_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("sizeLimit");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("asRoot"); // with root's own file access, bypassing the bits
    // The control rows show that the others fail because of the protection.
    QTest::newRow("writable (control)") << 0777 << 0666 << false << false << false;
    QTest::newRow("file write-protected, folder writable") << 0777 << 0444 << false << true << false;
    QTest::newRow("folder write-protected, file writable") << 0555 << 0666 << false << true << false;
    QTest::newRow("both write-protected") << 0555 << 0444 << false << true << false;
    // Everything stays writable, but FileSizeLimit caps files at 1024 bytes, well below the 216
    // sample lines, so writing stops partway.
    QTest::newRow("writing fails midway") << 0777 << 0666 << true << true << false;
    // Root's access ignores the bits, yet a 0444 file or a 0555 folder is still expected to fail
    // while 0200 succeeds, so the result follows the mode bits rather than access checks.
    QTest::newRow("as root: writable (control)") << 0755 << 0644 << false << false << true;
    QTest::newRow("as root: owner-writable only (control)") << 0755 << 0200 << false << false << true;
    QTest::newRow("as root: file write-protected") << 0755 << 0444 << false << true << true;
    QTest::newRow("as root: folder write-protected") << 0555 << 0644 << false << true << true;
}

namespace
{
// The reason expected when the file or its folder is write-protected; %1 is the file's path.
const QString noRightReason = QStringLiteral(
    "У вас нет прав на запись файла настроек сервера базы данных %1 в папке программы. Перенесите "
    "папку программы туда, где у вас есть права на запись, или обратитесь к администратору "
    "компьютера.");
} // namespace

void TestOptionFile::cannotCreate()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, sizeLimit);
    QFETCH(bool, fails);
    QFETCH(bool, asRoot);
    // The root rows rely on root's own file access, so they are skipped for other users.
    if (asRoot && geteuid() != 0)
        QSKIP("needs to run as root");

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-cnf-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/Selvarin 1/");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("my.cnf");
    // LF line ends, so a successful rewrite shows in its CR LF ends.
    const QByteArray original = joined(sampleLines(216), "\n", true);
    QVERIFY(writeAll(path, original));
    // The temporary folder is opened to 0755 so nobody can reach the files, and the file is
    // protected before its folder.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(folderMode)) == 0);

    QString thrown;
    if (asRoot) {
        thrown = errorOf([&] { app::rewriteOptionFile(folder, folder, socketPath); });
    } else {
        // The guard is made before the size limit and destroyed after it, so the limit applies
        // only while nobody writes.
        AsUnprivileged guard;
        QVERIFY(guard.effective());
        std::unique_ptr<FileSizeLimit> limit;
        if (sizeLimit)
            limit = std::make_unique<FileSizeLimit>(1024);
        thrown = errorOf([&] { app::rewriteOptionFile(folder, folder, socketPath); });
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // The fixed text, and the reason below it.
    const QString reason =
        sizeLimit ? QStringLiteral("Файл настроек сервера базы данных %1 не удалось записать (%2).")
                        .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG)))
                  : noRightReason.arg(path);
    QCOMPARE(thrown, fails ? QStringLiteral("Cannot create file ") + path + QStringLiteral("\n\n") + reason
                           : QString());
    if (fails) {
        // A failed rewrite leaves the content, and the mode set above, exactly as they were.
        QCOMPARE(readAll(path), original);
        // The file keeps its protection.
        QCOMPARE(modeOf(path), fileMode);
    } else {
        // Success shows in the basedir line, written with the unescaped folder and a CR LF end.
        QVERIFY(readAll(path).contains("basedir=\"" + QFile::encodeName(folder) + "\"\r\n"));
    }
    // No temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("my.cnf")});
}

void TestOptionFile::linesNotTheProgramsAreRefused_data()
{
    QTest::addColumn<int>("number"); // the line of the shipped file that is replaced
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("refused");
    // [mysqld]: a port, an address, networking back on, under the spellings
    // the option reader accepts.
    QTest::newRow("port") << 25 << QByteArray("port=3318") << true;
    QTest::newRow("port with blanks, upper case") << 25 << QByteArray("  Port = 3306") << true;
    QTest::newRow("address") << 25 << QByteArray("bind-address=0.0.0.0") << true;
    QTest::newRow("address with underscore") << 25 << QByteArray("bind_address=127.0.0.1") << true;
    QTest::newRow("loose prefix") << 25 << QByteArray("loose-port=3306") << true;
    QTest::newRow("beginning of a name") << 25 << QByteArray("bind=0.0.0.0") << true;
    QTest::newRow("networking switched back on") << 25 << QByteArray("skip-networking=0") << true;
    QTest::newRow("networking switched back on, negated")
        << 25 << QByteArray("disable-skip-networking") << true;
    QTest::newRow("another socket, by the beginning of its name")
        << 25 << QByteArray("sock=/tmp/x.sock") << true;
    QTest::newRow("an option file pulled in") << 25 << QByteArray("!include /tmp/other.cnf") << true;
    QTest::newRow("a folder of option files pulled in") << 25 << QByteArray("!includedir /etc/mysql") << true;
    // [mysqladmin]: the administration program would go elsewhere.
    QTest::newRow("client over the network") << 19 << QByteArray("protocol=tcp") << true;
    QTest::newRow("client to another host") << 19 << QByteArray("host=192.0.2.1") << true;
    // The program's own lines, and lines of other options.
    QTest::newRow("socket line (rewritten)") << 19 << QByteArray("socket=/tmp/elsewhere.sock") << false;
    QTest::newRow("socket line spelt loose (rewritten)") << 25 << QByteArray("loose_socket = x") << false;
    QTest::newRow("protocol socket") << 19 << QByteArray("protocol=SOCKET") << false;
    QTest::newRow("networking off") << 25 << QByteArray("skip_networking=ON") << false;
    QTest::newRow("a comment naming a port") << 25 << QByteArray("# port=3318") << false;
    QTest::newRow("another option") << 25 << QByteArray("skip-name-resolve") << false;
    // "bind" is refused because it begins the name bind-address, but port-less is longer than port
    // and names another option, so it passes.
    QTest::newRow("another option beginning alike") << 25 << QByteArray("port-less=1") << false;
}

// The program writes where its server listens: an option file that says
// otherwise is refused with the line named, before anything is written.
void TestOptionFile::linesNotTheProgramsAreRefused()
{
    QFETCH(int, number);
    QFETCH(QByteArray, line);
    QFETCH(bool, refused);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-cnf-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString path = folder + QStringLiteral("my.cnf");
    LineBuffer shipped;
    shipped.load(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"));
    // The replaced line must be a comment in the shipped file, so swapping it changes nothing
    // else; value() gives an empty array past the end.
    QVERIFY(shipped.lines().value(number - 1).startsWith('#'));
    // replace() counts lines from 1, as number does.
    shipped.replace(number, line);
    const QByteArray original = shipped.text();
    QVERIFY(writeAll(path, original));

    const QString thrown = errorOf([&] { app::rewriteOptionFile(folder, folder, socketPath); });
    if (!refused) {
        QCOMPARE(thrown, QString());
        LineBuffer written;
        written.load(path);
        // An allowed socket line comes back as socketLine for the program's socket; every other
        // allowed line comes back unchanged.
        QCOMPARE(written.lines().value(number - 1),
                 app::classifyLine(line) == app::OptionLine::Socket ? app::socketLine(socketPath) : line);
        return;
    }
    // The message gives the 1-based line number, the path and the offending line with its blanks
    // trimmed.
    QCOMPARE(thrown,
             QStringLiteral("Строка %1 файла настроек сервера базы данных %2 задаёт то, что программа "
                            "задаёт сама: «%3». Сервер базы данных программы принимает соединения "
                            "только через свой сокет в папке пользователя. Удалите эту строку или "
                            "верните файл из дистрибутива программы и запустите программу снова.")
                 .arg(number)
                 .arg(path, QString::fromUtf8(line.trimmed())));
    // Nothing is written on refusal: the file is unchanged and no other file appears in the
    // folder.
    QCOMPARE(readAll(path), original);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("my.cnf")});
}

void TestOptionFile::folderPathTheFileCannotHold_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("shown"); // how the message shows the folder's name
    // The message shows control characters as escapes: \n, \r, or \x with two lower-case hex
    // digits; DEL (0x7f) counts as one too.
    QTest::newRow("line break") << QStringLiteral("Sel\nvarin") << QStringLiteral("Sel\\nvarin");
    QTest::newRow("carriage return") << QStringLiteral("Sel\rvarin") << QStringLiteral("Sel\\rvarin");
    QTest::newRow("another control character")
        << QStringLiteral("Sel\x01varin") << QStringLiteral("Sel\\x01varin");
    QTest::newRow("delete") << QStringLiteral("Sel\x7fvarin") << QStringLiteral("Sel\\x7fvarin");
}

// A folder whose path the option file cannot hold is refused before the
// file is read or written: the file stays as it was, whatever runs.
void TestOptionFile::folderPathTheFileCannotHold()
{
    QFETCH(QString, subfolder);
    QFETCH(QString, shown);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/selvarin-cnf-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/') + subfolder + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("my.cnf");
    const QByteArray original = readAll(TestServer::sourceDir() + QStringLiteral("/app/dist/my.cnf"));
    QVERIFY(writeAll(path, original));

    // Run twice, so a first refusal is shown to leave nothing that changes a second run.
    for (int start = 1; start <= 2; ++start) {
        const QString thrown = errorOf([&] { app::rewriteOptionFile(folder, folder, socketPath); });
        QCOMPARE(thrown, QStringLiteral("В пути к папке программы есть перевод строки или другой управляющий "
                                        "знак, который нельзя записать в файл настроек сервера базы данных: "
                                        "%1. Переименуйте папку так, чтобы в её пути не было таких знаков, и "
                                        "запустите программу снова.")
                             .arg(dir.path() + QLatin1Char('/') + shown + QLatin1Char('/')));
        QCOMPARE(readAll(path), original);
    }
}

void TestOptionFile::commands_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("socket");
    // Parameters form one string, with each path inside double quotes.
    QTest::addColumn<QString>("startParameters");
    QTest::addColumn<QString>("stopParameters");

    const QString socket = QStringLiteral("/run/user/1000/selvarin-0123456789abcdef.sock");
    QTest::newRow("plain") << "/opt/selvarin/" << socket
                           << "--defaults-file=\"/opt/selvarin/my.cnf\" --socket=\"" + socket + "\""
                           << "-u root --socket=\"" + socket + "\" shutdown";
    // For the root folder, the option file is directly at /my.cnf.
    QTest::newRow("root folder") << "/" << socket << "--defaults-file=\"/my.cnf\" --socket=\"" + socket + "\""
                                 << "-u root --socket=\"" + socket + "\" shutdown";
    QTest::newRow("blanks and cyrillic")
        << "/tmp/Мои программы/Selvarin 1/"
        << "/home/Иван Петров/.cache/selvarin/selvarin-1.sock"
        << "--defaults-file=\"/tmp/Мои программы/Selvarin 1/my.cnf\" --socket=\"/home/Иван "
           "Петров/.cache/selvarin/selvarin-1.sock\""
        << "-u root --socket=\"/home/Иван Петров/.cache/selvarin/selvarin-1.sock\" shutdown";
    // A double quote is tripled within the quotes; a backslash is an ordinary character.
    QTest::newRow("quote and backslash")
        << "/tmp/a\" b\\c/"
        << "/home/a\"b/s.sock"
        << "--defaults-file=\"/tmp/a\"\"\" b\\c/my.cnf\" --socket=\"/home/a\"\"\"b/s.sock\""
        << "-u root --socket=\"/home/a\"\"\"b/s.sock\" shutdown";
}

void TestOptionFile::commands()
{
    QFETCH(QString, folder);
    QFETCH(QString, socket);
    QFETCH(QString, startParameters);
    QFETCH(QString, stopParameters);

    const app::Command start = app::startCommand(folder, socket);
    // The program is the folder followed by a fixed name; this works because the folder always
    // ends in a slash.
    QCOMPARE(start.program, folder + QStringLiteral("mysqld-max"));
    QCOMPARE(start.parameters, startParameters);
    const app::Command stop = app::stopCommand(folder, socket);
    // The administration program stops the server as root through the same socket.
    QCOMPARE(stop.program, folder + QStringLiteral("mysqladmin"));
    QCOMPARE(stop.parameters, stopParameters);

    // What the launched programs receive: the option file and the socket
    // as one argument each, without quote characters.
    QCOMPARE(app::SystemLauncher::arguments(start.parameters),
             (QStringList{QStringLiteral("--defaults-file=") + folder + QStringLiteral("my.cnf"),
                          QStringLiteral("--socket=") + socket}));
    // The stop parameters split into four arguments, with only the socket quoted.
    QCOMPARE(app::SystemLauncher::arguments(stop.parameters),
             (QStringList{QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("--socket=") + socket,
                          QStringLiteral("shutdown")}));
}

// Supplies main, which runs every private slot with a non-GUI application object.
QTEST_GUILESS_MAIN(TestOptionFile)
#include "tst_app_optionfile.moc"
