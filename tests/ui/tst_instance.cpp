// The single-instance guard in-process: the lock in the user's own folder,
// what can and cannot hold it, and the request to the running copy.
#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using Outcome = app::SingleInstance::Outcome;

QString uniqueName()
{
    return QStringLiteral("selvarin-test-") + QUuid::createUuid().toString(QUuid::Id128) +
           QStringLiteral(".bin");
}

} // namespace

class TestInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondCopyIsHeldAndAsksTheFirst();
    void otherUsersDoNotCount();
    void whatHoldsTheLock_data();
    void whatHoldsTheLock();
    void whatLiesAtTheLockPath_data();
    void whatLiesAtTheLockPath();
    void userFolderBelongsToTheUser_data();
    void userFolderBelongsToTheUser();
    void bringForwardRestoresOrRaises();
};

void TestInstance::secondCopyIsHeldAndAsksTheFirst()
{
    QTemporaryDir folder;
    const QString name = uniqueName();
    app::SingleInstance first(name, folder.path());
    QCOMPARE(first.acquire(), Outcome::OnlyCopy);
    QSignalSpy asked(&first, &app::SingleInstance::activationRequested);

    app::SingleInstance second(name, folder.path());
    QCOMPARE(second.acquire(), Outcome::SecondCopy);
    QVERIFY(second.activateRunningCopy());
    QTRY_COMPARE(asked.size(), 1);

    // Another file name is another program.
    app::SingleInstance other(name + QStringLiteral("2"), folder.path());
    QCOMPARE(other.acquire(), Outcome::OnlyCopy);

    // The lock and the socket are the user's alone.
    struct stat status {
    };
    QCOMPARE(::stat(QFile::encodeName(first.lockPath()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 077, 0u);
    QCOMPARE(::stat(QFile::encodeName(first.socketPath()).constData(), &status), 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    QCOMPARE(status.st_mode & 077, 0u);
}

// Each user has a folder of their own: a copy of another user, under the same
// file name, is no second copy, and its socket is not this copy's.
void TestInstance::otherUsersDoNotCount()
{
    QTemporaryDir mine;
    QTemporaryDir theirs;
    const QString name = uniqueName();
    app::SingleInstance running(name, theirs.path());
    QCOMPARE(running.acquire(), Outcome::OnlyCopy);
    QSignalSpy asked(&running, &app::SingleInstance::activationRequested);

    app::SingleInstance copy(name, mine.path());
    QCOMPARE(copy.acquire(), Outcome::OnlyCopy);
    QSignalSpy copyAsked(&copy, &app::SingleInstance::activationRequested);
    app::SingleInstance second(name, mine.path());
    QCOMPARE(second.acquire(), Outcome::SecondCopy);
    QVERIFY(second.activateRunningCopy());
    QTRY_COMPARE(copyAsked.size(), 1);
    QCOMPARE(asked.size(), 0);
}

void TestInstance::whatHoldsTheLock_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("held");
    // What an earlier guard or an intruder may leave: a lock file naming a
    // live process that goes by the program's name.
    QTest::newRow("a file naming a live process") << QStringLiteral("planted") << false;
    QTest::newRow("a copy that died") << QStringLiteral("died") << false;
    QTest::newRow("a running copy") << QStringLiteral("running") << true;
}

// Only a running process holds the lock: a file does not.
void TestInstance::whatHoldsTheLock()
{
    QFETCH(QString, holder);
    QFETCH(bool, held);
    QTemporaryDir folder;
    const QString name = uniqueName();
    app::SingleInstance guard(name, folder.path());

    QProcess copy;
    if (holder == QLatin1String("planted")) {
        QFile planted(guard.lockPath());
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nselvarin\nlocalhost\n");
    } else {
        // Another process takes the system's lock on the file, as a copy does (its
        // command does not inherit it, as the programs a copy starts do not;
        // the command ends when this test closes its input).
        copy.start(QStringLiteral("flock"), {QStringLiteral("-o"), guard.lockPath(), QStringLiteral("cat")});
        QVERIFY(copy.waitForStarted());
        QTRY_VERIFY(QFile::exists(guard.lockPath()));
        if (holder == QLatin1String("died")) {
            copy.kill();
            QVERIFY(copy.waitForFinished());
            // Its lock has gone with it (a command it was just starting may
            // have held the file a moment longer).
            QTRY_COMPARE(QProcess::execute(QStringLiteral("flock"),
                                           {QStringLiteral("-n"), guard.lockPath(), QStringLiteral("true")}),
                         0);
        } else {
            // flock has the lock once it runs its command.
            QTRY_VERIFY(!QProcess::execute(
                QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("! flock -n \"$0\" true"), guard.lockPath()}));
        }
    }

    const Outcome acquired = guard.acquire();
    if (copy.state() != QProcess::NotRunning) {
        copy.kill();
        copy.waitForFinished();
    }
    copy.close();
    QCOMPARE(acquired, held ? Outcome::SecondCopy : Outcome::OnlyCopy);
}

void TestInstance::whatLiesAtTheLockPath_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("a folder") << QStringLiteral("folder") << true;
    QTest::newRow("a link to a file") << QStringLiteral("link") << true;
    QTest::newRow("a link to nowhere") << QStringLiteral("dangling link") << true;
    QTest::newRow("a pipe") << QStringLiteral("fifo") << true;
    QTest::newRow("a file of another user") << QStringLiteral("foreign file") << true;
    QTest::newRow("a folder with files in it") << QStringLiteral("full folder") << false;
}

// Whatever lies at the lock's path is replaced by the lock file, or else the
// program is stopped: never is the guard left off, which would let two
// copies of one user share one server.
void TestInstance::whatLiesAtTheLockPath()
{
    QFETCH(QString, thing);
    QFETCH(bool, replaced);
    if (thing == QLatin1String("foreign file") && ::geteuid() != 0)
        QSKIP("needs root: gives a file to another user");
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/target");
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("kept");
    targetFile.close();
    const QString name = uniqueName();
    app::SingleInstance guard(name, folder.path());
    const QByteArray path = QFile::encodeName(guard.lockPath());
    if (thing == QLatin1String("folder") || thing == QLatin1String("full folder")) {
        QVERIFY(QDir().mkdir(guard.lockPath()));
        if (thing == QLatin1String("full folder"))
            QVERIFY(QFile(guard.lockPath() + QStringLiteral("/kept")).open(QIODevice::WriteOnly));
    } else if (thing == QLatin1String("link")) {
        QVERIFY(QFile::link(target, guard.lockPath()));
    } else if (thing == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(elsewhere.path() + QStringLiteral("/nowhere"), guard.lockPath()));
    } else if (thing == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else {
        QVERIFY(QFile(guard.lockPath()).open(QIODevice::WriteOnly));
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    }

    const Outcome acquired = guard.acquire();
    if (!replaced) {
        QCOMPARE(acquired, Outcome::Refused);
        QCOMPARE(guard.problem(),
                 QStringLiteral(
                     "Не удалось проверить, не запущена ли программа уже: на месте файла %1 лежит то, что "
                     "программа не может заменить. Удалите это и запустите программу снова.")
                     .arg(guard.lockPath()));
        QVERIFY(QFile::exists(guard.lockPath() + QStringLiteral("/kept")));
        return;
    }
    QCOMPARE(acquired, Outcome::OnlyCopy);
    struct stat status {
    };
    QCOMPARE(::lstat(path.constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(status.st_uid, ::geteuid());
    // Nothing a link pointed at was touched.
    QCOMPARE(QFileInfo(target).size(), 4);
    QVERIFY(!QFile::exists(elsewhere.path() + QStringLiteral("/nowhere")));
    // And it holds: a second copy is held back.
    app::SingleInstance second(name, folder.path());
    QCOMPARE(second.acquire(), Outcome::SecondCopy);
}

void TestInstance::userFolderBelongsToTheUser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::newRow("the user's runtime folder") << 0700 << true;
    QTest::newRow("a runtime folder others may enter") << 0755 << false;
    QTest::newRow("a runtime folder others may write to") << 0777 << false;
}

// The guard lives in the user's runtime folder only when nobody else may
// enter it; otherwise in a folder of the user's own.
void TestInstance::userFolderBelongsToTheUser()
{
    QFETCH(int, mode);
    QFETCH(bool, used);
    QTemporaryDir runtime;
    QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), mode_t(mode)) == 0);
    QTemporaryDir home;
    // Whatever falls back to the temporary folder stays in this test's own.
    const QList<QByteArray> names{"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "TMPDIR"};
    QList<QByteArray> old;
    QList<bool> wasSet;
    for (const QByteArray& name : names) {
        old << qgetenv(name.constData());
        wasSet << qEnvironmentVariableIsSet(name.constData());
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    const QString folder = app::SingleInstance::userFolder();
    for (int i = 0; i < names.size(); ++i) {
        if (!wasSet[i])
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), old[i]);
    }

    QVERIFY(!folder.isEmpty());
    if (used) {
        QCOMPARE(folder, runtime.path());
    } else {
        QVERIFY2(folder != runtime.path(), qPrintable(folder));
        QVERIFY2(folder.startsWith(home.path()), qPrintable(folder));
    }
    struct stat status {
    };
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_uid, ::geteuid());
    QCOMPARE(status.st_mode & 077, 0u);
}

void TestInstance::bringForwardRestoresOrRaises()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("running copy"));
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    app::bringForward();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
