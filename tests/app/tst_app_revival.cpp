// The program folder's server stops during the run (a server that runs out
// of disk space while writing stops at once): the local connection starts it
// again through the start command before it is opened anew. A real program
// folder, its server on its own socket.
#include "app/lifecycle/ServerCommands.h"
#include "app/lifecycle/ServerRevival.h"
#include "app/lifecycle/UserFolder.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/Settings.h"
#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace
{
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Ends the server of the folder by the process id in its pid file; returns
// once it has gone.
bool signalServer(const QString& folder, int signal)
{
    const qint64 pid = readAll(folder + QStringLiteral("data/mysqld.pid")).trimmed().toLongLong();
    if (pid <= 0 || !TestServer::processRuns(pid))
        return false;
    ::kill(static_cast<pid_t>(pid), signal);
    QDeadlineTimer deadline(60000);
    while (TestServer::processRuns(pid) && !deadline.hasExpired())
        QThread::msleep(50);
    return !TestServer::processRuns(pid);
}

// Counts the starts the program would have made.
class CountingLauncher : public app::ProcessLauncher
{
public:
    app::LaunchOutcome launch(const QString& program, const QString& parameters,
                              const QString& workingFolder) override
    {
        return real.launch(program, parameters, workingFolder);
    }
    app::LaunchOutcome launchServer(const QString& program, const QString& parameters,
                                    const QString& workingFolder) override
    {
        ++launches;
        return real.launchServer(program, parameters, workingFolder);
    }
    app::SystemLauncher real;
    int launches = 0;
};
} // namespace

class TestRevival : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverStartedAgainOnlyWhenItStopped();

private:
    QTemporaryDir base{QDir::tempPath() + QStringLiteral("/selvarin-rv-XXXXXX")};
    QString folder;
    QString socket;
};

void TestRevival::initTestCase()
{
    QVERIFY(base.isValid());
    folder = base.path() + QStringLiteral("/Selvarin 1/");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("share/charsets")));
    socket = app::serverSocket(folder + QStringLiteral("data"));
    QVERIFY(!socket.isEmpty());
    // The shipped option file and launchers.
    for (const QString& name :
         {QStringLiteral("my.cnf"), QStringLiteral("mysqld-max"), QStringLiteral("mysqladmin")})
        QVERIFY(QFile::copy(TestServer::sourceDir() + QStringLiteral("/app/dist/") + name, folder + name));
    const QDir charsets(QStringLiteral("/usr/share/mysql/charsets"));
    for (const QString& name : charsets.entryList(QDir::Files))
        QVERIFY(QFile::copy(charsets.filePath(name), folder + QStringLiteral("share/charsets/") + name));
    QProcess makeData;
    makeData.setProcessChannelMode(QProcess::MergedChannels);
    makeData.start(TestServer::sourceDir() + QStringLiteral("/db/make-data.sh"), {folder});
    QVERIFY(makeData.waitForFinished(180000));
    QVERIFY2(makeData.exitCode() == 0, makeData.readAll().constData());
}

void TestRevival::cleanupTestCase()
{
    signalServer(folder, SIGTERM);
}

void TestRevival::serverStartedAgainOnlyWhenItStopped()
{
    CountingLauncher launcher;
    const QString programFile = folder + QStringLiteral("selvarin");
    const store::ConnectionSettings settings = store::localSettings(socket, folder + QStringLiteral("data"));
    store::Connection connection(settings);
    connection.setRevival([&] {
        app::relaunchServer(programFile, socket, launcher);
        return true;
    });
    const auto count = [&connection] {
        store::Query q(connection);
        q.openSql({QStringLiteral("select count(*) from `mail`")});
        return q.field(0).toInt();
    };
    const auto store = [&connection](const QString& gorod) {
        store::Query q(connection);
        q.execSql({QStringLiteral("INSERT INTO `mail` (`date_`, `gorod`) VALUES (\"2026-01-01\", \"%1\")")
                       .arg(gorod)});
    };

    // Up as at start-up; nothing is brought back for a first opening.
    app::relaunchServer(programFile, socket, launcher);
    const auto up = [&connection] {
        try {
            connection.open();
            return true;
        } catch (const store::DbFailure&) {
            return false;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(up(), 60000);
    store(QStringLiteral("первое"));
    QCOMPARE(launcher.launches, 1);
    QCOMPARE(QDir(connection.dataFolder()).canonicalPath(),
             QDir(folder + QStringLiteral("data")).canonicalPath());

    // The server dies: the next statement starts it again and runs once.
    QVERIFY(signalServer(folder, SIGKILL));
    store(QStringLiteral("второе"));
    QCOMPARE(launcher.launches, 2);
    QCOMPARE(count(), 2);

    // A connection the server merely dropped is opened anew, nothing started.
    store::Query kill(connection);
    kill.openSql({QStringLiteral("select connection_id()")});
    store::Connection admin(settings);
    store::Query killer(admin);
    killer.execSql({QStringLiteral("KILL CONNECTION %1").arg(kill.field(0))});
    QTRY_VERIFY_WITH_TIMEOUT(connection.lost(), 15000);
    store(QStringLiteral("третье"));
    QCOMPARE(launcher.launches, 2);
    QCOMPARE(count(), 3);
}

QTEST_GUILESS_MAIN(TestRevival)
#include "tst_app_revival.moc"
