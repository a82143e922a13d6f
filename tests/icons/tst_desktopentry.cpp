// The program folder's desktop entry and the command that installs it for the
// current user: the installed entry starts the program in the folder it was
// installed from (blanks, Cyrillic and shell characters in the path), the
// icons land in the user's icon theme, bad folders are refused before
// anything is written, and --uninstall takes it all out again.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace
{

const QStringList iconSizes = {"16", "32", "48", "64", "128", "256"};

struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments, const QString& dataHome)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// A copy of the program folder's menu parts; the program itself is a stand-in
// that notes the path it was started as.
void makeProgramFolder(const QString& folder)
{
    const QString dist = QStringLiteral(SELVARIN_DIST_DIR);
    QVERIFY(QDir().mkpath(folder + "/icons"));
    for (const char* name : {"selvarin.desktop", "install-desktop.sh"})
        QVERIFY2(QFile::copy(dist + QLatin1Char('/') + name, folder + QLatin1Char('/') + name), name);
    for (const QString& size : iconSizes)
        QVERIFY(QFile::copy(dist + "/icons/selvarin-" + size + ".png",
                            folder + "/icons/selvarin-" + size + ".png"));
    QVERIFY(QFile::copy(dist + "/icons/selvarin.svg", folder + "/icons/selvarin.svg"));
    QFile program(folder + "/selvarin");
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$SELVARIN_STARTED\"\n");
    program.close();
    QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
}

QString entryValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

// The two decoding steps a menu applies to Exec: the string value's escapes,
// then the quoting of the arguments. Returns the arguments.
QStringList execArguments(const QString& value)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            text += next == 's' ? QChar(' ') : next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
        } else {
            text += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool quoted = false, any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == '\\' && i + 1 < text.size() && QString("\"`$\\").contains(text[i + 1])) {
            current += text[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.isEmpty())
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments << current;
    return arguments;
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void templateIsValid()
    {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is missing (desktop-file-utils)");
        const Run check =
            run("desktop-file-validate", {SELVARIN_DIST_DIR "/selvarin.desktop"}, "/nonexistent");
        QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
    }

    void installAndUninstall_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain") << "selvarin";
        QTest::newRow("blanks and Cyrillic") << "Мои программы/Selvarin 1.0";
        QTest::newRow("shell characters") << R"(a "b" $HOME `c` \d's)";
        QTest::newRow("hash") << "Selvarin #2";
    }

    void installAndUninstall()
    {
        QFETCH(QString, folderName);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString folder = temp.path() + '/' + folderName;
        const QString dataHome = temp.path() + "/home data";
        makeProgramFolder(folder);
        if (QTest::currentTestFailed())
            return;

        // Run from elsewhere without naming the folder: the script's own folder.
        const Run install = run(folder + "/install-desktop.sh", {}, dataHome);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));

        const QString entryPath = dataHome + "/applications/selvarin.desktop";
        QFile entry(entryPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        entry.close();
        const QString program = QFileInfo(folder + "/selvarin").canonicalFilePath();
        QCOMPARE(execArguments(entryValue(text, "Exec")), QStringList{program});
        QCOMPARE(entryValue(text, "TryExec").replace("\\\\", "\\"), program);
        QCOMPARE(entryValue(text, "Icon"), QString("selvarin"));
        QCOMPARE(entryValue(text, "Comment[ru]"),
                 QString("Проверка взаимодействия лекарственных средств при одновременном назначении"));
        for (const QString& size : iconSizes)
            QVERIFY(QFile::exists(dataHome + "/icons/hicolor/" + size + 'x' + size + "/apps/selvarin.png"));
        QVERIFY(QFile::exists(dataHome + "/icons/hicolor/scalable/apps/selvarin.svg"));
        QCOMPARE(QDir(dataHome + "/applications").entryList({".selvarin*"}, QDir::Files | QDir::Hidden),
                 QStringList());
        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
            const Run check = run("desktop-file-validate", {entryPath}, dataHome);
            QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
        }

        // The program starts from the path in Exec, as a menu would start it.
        const QString started = temp.path() + "/started";
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SELVARIN_STARTED", started);
        process.setProcessEnvironment(environment);
        const QStringList arguments = execArguments(entryValue(text, "Exec"));
        process.start(arguments.first(), arguments.mid(1));
        QVERIFY(process.waitForFinished(10000));
        QFile startedFile(started);
        QVERIFY(startedFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(startedFile.readAll()), program);

        const Run uninstall = run(folder + "/install-desktop.sh", {"--uninstall"}, dataHome);
        QVERIFY2(uninstall.exitCode == 0, qPrintable(uninstall.output));
        QVERIFY(!QFile::exists(entryPath));
        for (const QString& size : iconSizes)
            QVERIFY(!QFile::exists(dataHome + "/icons/hicolor/" + size + 'x' + size + "/apps/selvarin.png"));
        QVERIFY(!QFile::exists(dataHome + "/icons/hicolor/scalable/apps/selvarin.svg"));
    }

    // A folder the menu could not start from, or one that is no program
    // folder: the installer's own message, and nothing is written, neither
    // entry nor icons.
    void badFolderChangesNothing_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QByteArray>("realName"); // when set, the folder is there under these bytes
        QTest::addColumn<QString>("removeFile");
        QTest::addColumn<QString>("message");
        const QString control = "holds a line break, a tab or another control character";
        QTest::newRow("percent sign") << "50% off" << QByteArray() << ""
                                      << "holds %";
        QTest::newRow("line break") << "Selvarin\nnew" << QByteArray() << "" << control;
        QTest::newRow("tab") << "Selvarin\t1.0" << QByteArray() << "" << control;
        QTest::newRow("escape character") << "Selvarin\x1b[1m" << QByteArray() << "" << control;
        QTest::newRow("not UTF-8") << "folder" << QByteArray("Caf\xe9 Selvarin") << ""
                                   << "is not UTF-8 text";
        QTest::newRow("program missing") << "folder" << QByteArray() << "selvarin"
                                         << "not a Selvarin program folder";
        QTest::newRow("an icon missing") << "folder" << QByteArray() << "icons/selvarin-256.png"
                                         << "not a Selvarin program folder";
    }

    void badFolderChangesNothing()
    {
        QFETCH(QString, folderName);
        QFETCH(QByteArray, realName);
        QFETCH(QString, removeFile);
        QFETCH(QString, message);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString folder = temp.path() + '/' + folderName;
        const QString dataHome = temp.path() + "/data";
        makeProgramFolder(folder);
        if (QTest::currentTestFailed())
            return;
        if (!removeFile.isEmpty())
            QVERIFY(QFile::remove(folder + '/' + removeFile));
        // A name Qt cannot spell: the folder is renamed to the bytes, and
        // the script is started through a link, which it resolves. Qt cannot
        // remove such a folder either: it gets its name back when the case
        // ends, so the temporary folder goes whole.
        const QByteArray link = QFile::encodeName(folder);
        const QByteArray real = QFile::encodeName(temp.path()) + '/' + realName;
        const auto restoreName = qScopeGuard([&] {
            if (realName.isEmpty())
                return;
            ::unlink(link.constData()); // the link, never the folder itself
            ::rename(real.constData(), link.constData());
        });
        if (!realName.isEmpty()) {
            QVERIFY(::rename(link.constData(), real.constData()) == 0);
            QVERIFY(::symlink(real.constData(), link.constData()) == 0);
        }

        const Run install = run(folder + "/install-desktop.sh", {folder}, dataHome);
        QVERIFY(install.exitCode > 0);
        QVERIFY2(install.output.startsWith("install-desktop.sh: ") && install.output.contains(message),
                 qPrintable(install.output));
        QVERIFY(!QFileInfo::exists(dataHome));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
