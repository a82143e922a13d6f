// The exchange on a full disk: the program's own server runs on a small disk
// of the suite's own (a tmpfs in a mount namespace of its own, filled up
// with a ballast file), the project's server as ever. A synchronisation
// whose pull fills the disk ends at once with the box that names the data
// folder, keeps the rows written before, and once space is freed the next
// run goes on from there; the other local writes of the exchange end the
// same way. Mounting needs root: the suite is skipped otherwise.
#include "Recorder.h"
#include "Rows.h"
#include "exchange/core/Feedback.h"
#include "exchange/core/Synchronisation.h"
#include "store/DbFailure.h"
#include "store/DiskSpace.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "support/ProjectServer.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using Result = exchange::Synchronisation::Result;
using namespace syncLog;

namespace
{

// Why the suite has no mounts of its own; empty when it has.
QString noMounts;

// Run first, while the process has one thread: a mount namespace of the
// suite's own, whose mounts no other process sees (and the servers it
// starts see them).
QString enterMountNamespace()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root: mounts a small disk in a mount namespace of its own");
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of its own: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts cannot be made private: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    return QString();
}

// A tmpfs of its own under TMPDIR, and a ballast file on it that leaves as
// much space as a case wants.
class SmallDisk
{
public:
    explicit SmallDisk(int mebibytes) : m_dir(QDir::tempPath() + QStringLiteral("/selvarin-disk-XXXXXX"))
    {
        const QByteArray options = "size=" + QByteArray::number(mebibytes) + "m,mode=755";
        m_mounted = m_dir.isValid() && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                                               0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    qint64 available() const { return store::freeSpace(path()); }

    // Takes space until `leave` bytes are left (none: the disk is full to the last byte).
    bool fill(qint64 leave)
    {
        release();
        const qint64 take = available() - leave;
        if (take <= 0)
            return take == 0;
        const int fd = ::open(QFile::encodeName(ballast()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool taken = ::posix_fallocate(fd, 0, take) == 0;
        ::close(fd);
        return taken && available() <= leave;
    }
    // Gives the space back (from any thread).
    void release() { QFile::remove(ballast()); }

private:
    QString ballast() const { return path() + QStringLiteral("/ballast"); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Frees the disk when a command has not come back after a while (a statement
// waiting for space would wait for ever): the command then ends, and the
// case fails instead of hanging.
class Rescue
{
public:
    Rescue(SmallDisk& disk, std::chrono::seconds after)
        : m_thread([this, &disk, after] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, after, [this] { return m_cancelled; })) {
                  disk.release();
                  m_rescued = true;
              }
          })
    {
    }
    ~Rescue() { cancel(); }
    // Whether the disk had to be freed.
    bool cancel()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
    bool m_rescued = false;
    std::thread m_thread;
};

const QString allRows = QStringLiteral("select * from `vzaumod` order by id");

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pullEndsBeforeTheDiskIsFull();
    void newsOnAFullDisk();
    void feedbackOnAFullDisk();
    void statementWaitingForSpaceEnds();

private:
    Result sync(Recorder& user);
    // The box of a full disk under the local server.
    QString diskFullBox() const;

    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<TestServer> local;
    std::unique_ptr<ProjectServer> project;
    std::unique_ptr<store::Connection> localConn;
    std::unique_ptr<store::Connection> projectRoot;
};

void TestFullDisk::initTestCase()
{
    if (!noMounts.isEmpty())
        QSKIP(qPrintable(noMounts));
    project = std::make_unique<ProjectServer>();
    REQUIRE_SERVER(*project);
    disk = std::make_unique<SmallDisk>(256);
    QVERIFY(disk->isMounted());
    // The local server's folder on the small disk, with the shipped settings.
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk->path()));
    local = std::make_unique<TestServer>(TestServer::Tuning::Shipped);
    qputenv("TMPDIR", tmp);
    REQUIRE_SERVER(*local);
    QVERIFY(local->dataDir().startsWith(disk->path()));
    // As the program's own: a failure is checked against the disk, and a
    // statement waiting for space is watched.
    localConn = std::make_unique<store::Connection>(local->ownSettings());
    projectRoot = std::make_unique<store::Connection>(project->rootSettings());
}

void TestFullDisk::init()
{
    disk->release();
    // InnoDB may stop the server when it cannot write.
    if (!TestServer::portAnswers(local->port()))
        QCOMPARE(local->restart(), QString());
    local->clearTables();
    project->clearTables();
}

void TestFullDisk::cleanupTestCase()
{
    projectRoot.reset();
    localConn.reset();
    if (disk)
        disk->release();
    // The server may still hold pages it could not write: it is not waited for.
    if (local)
        local->kill();
    local.reset();
    disk.reset();
    project.reset();
}

Result TestFullDisk::sync(Recorder& user)
{
    store::Connection remote(project->settings());
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    store::Table table(*localConn, store::vzaumod::appendTable());
    exchange::Synchronisation run(localQuery, remoteQuery, table, user, user);
    return run.run();
}

QString TestFullDisk::diskFullBox() const
{
    return QStringLiteral("error box: ") + store::diskFullMessage(local->dataDir());
}

void TestFullDisk::pullEndsBeforeTheDiskIsFull()
{
    const int rows = 80000;
    QCOMPARE(project->run(longRows(idRange(1, rows), 24)), QString());
    const QList<QStringList> remote = rowsOf(*projectRoot, allRows);
    // Room for a few thousand rows (their data and the table's log) beyond
    // the reserve the pull leaves. (Written on, the table's log alone would
    // fill the disk long before the last row.)
    QVERIFY(disk->fill(store::local::lowDiskSpace + qint64(4) * 1024 * 1024));

    Recorder user;
    user.answers << true;
    QElapsedTimer timer;
    timer.start();
    Result result;
    {
        // The server tries again every minute: a pull that waited for it would take that long.
        Rescue rescue(*disk, std::chrono::seconds(50));
        result = sync(user);
        QVERIFY2(!rescue.cancel(), "the pull waited for disk space until the disk was freed");
    }
    qInfo("the pull ended after %lld ms", timer.elapsed());
    QCOMPARE(result, Result::Failed);
    QCOMPARE(user.log, (QStringList{question, show, QStringLiteral("maximum %1").arg(rows), diskFullBox(),
                                    closeProgress}));
    // Every row written before stays: the project's first ones, each exact.
    const QList<QStringList> held = rowsOf(*localConn, allRows);
    qInfo("%d rows held", int(held.size()));
    QVERIFY(held.size() > 0);
    QVERIFY(held.size() < rows);
    QCOMPARE(held, remote.mid(0, held.size()));

    // Space freed, the next run pulls the rest.
    disk->release();
    Recorder again;
    again.answers << true;
    timer.restart();
    QCOMPARE(sync(again), Result::Succeeded);
    qInfo("the next run took %lld ms", timer.elapsed());
    QCOMPARE(again.log.last(), counts(rows - int(held.size()), 0));
    QCOMPARE(rowsOf(*localConn, allRows), remote);
}

void TestFullDisk::newsOnAFullDisk()
{
    // Nothing to pull; the news items (a MiB each) are more than the disk
    // has left.
    QCOMPARE(project->run(QStringLiteral("ALTER TABLE info MODIFY text_ MEDIUMTEXT NULL;"
                                         "INSERT INTO info (id, date_, text_) VALUES "
                                         "(1, '2026-01-01', REPEAT('н', 1000000)), (2, '2026-01-02', "
                                         "REPEAT('о', 1000000)), (3, '2026-01-03', REPEAT('в', 1000000));")),
             QString());
    QCOMPARE(local->run(QStringLiteral("ALTER TABLE info MODIFY text_ MEDIUMTEXT NULL;")), QString());
    QVERIFY(disk->fill(qint64(2) * 1024 * 1024));
    Recorder user;
    user.answers << true;
    Result result;
    {
        Rescue rescue(*disk, std::chrono::seconds(50));
        result = sync(user);
        QVERIFY2(!rescue.cancel(), "the news waited for disk space until the disk was freed");
    }
    disk->release();
    if (!TestServer::portAnswers(local->port()))
        QCOMPARE(local->restart(), QString());
    QCOMPARE(local->run(QStringLiteral("ALTER TABLE info MODIFY text_ TEXT NULL;")), QString());
    QCOMPARE(result, Result::Failed);
    QCOMPARE(user.log,
             (QStringList{question, show, QStringLiteral("maximum 0"), diskFullBox(), closeProgress}));
    QCOMPARE(countOf(*localConn, QStringLiteral("info")), 0);
}

void TestFullDisk::feedbackOnAFullDisk()
{
    // A long message on a disk full to the last byte: the feedback window's
    // box says so (the failure reaches its standard error box), nothing is
    // stored and nothing asked; the window keeps the text.
    QVERIFY(disk->fill(0));
    store::Connection remote(project->settings());
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    Recorder user;
    user.answers << true;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    QString shown;
    {
        Rescue rescue(*disk, std::chrono::seconds(50));
        try {
            feedback.storeAndSend(
                {QStringLiteral("Тверь"), QStringLiteral("ВОП"), QString(30000, QChar(0x044F))}, user);
        } catch (const store::DbFailure& e) {
            QVERIFY(e.diskFull());
            shown = e.message();
        }
        QVERIFY2(!rescue.cancel(), "the store waited for disk space until the disk was freed");
    }
    disk->release();
    if (!TestServer::portAnswers(local->port()))
        QCOMPARE(local->restart(), QString());
    QCOMPARE(shown, store::diskFullMessage(local->dataDir()));
    QVERIFY(user.log.isEmpty());
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
}

void TestFullDisk::statementWaitingForSpaceEnds()
{
    // Whatever filled the disk (another program, a quota), a write that
    // finds it full waits in the server. The program stops waiting for it
    // within seconds, and for whatever waits behind it; the server finishes
    // it once space is freed, and the table is whole.
    QVERIFY(disk->fill(0));
    store::Query query(*localConn);
    const auto attempt = [&query](const QString& statement) {
        QElapsedTimer timer;
        timer.start();
        QString shown;
        try {
            query.execSql({statement});
        } catch (const store::DbFailure& e) {
            if (e.diskFull())
                shown = e.message();
        }
        qInfo("given up after %lld ms", timer.elapsed());
        return shown;
    };
    {
        Rescue rescue(*disk, std::chrono::seconds(50));
        QCOMPARE(attempt(QStringLiteral("INSERT INTO `vzaumod` SELECT seq, REPEAT('м', 200), REPEAT('н', "
                                        "200), REPEAT('э', 250), '' FROM seq_1_to_20000")),
                 store::diskFullMessage(local->dataDir()));
        // A scan of the table waits behind it.
        QCOMPARE(attempt(QStringLiteral("SELECT count(*) FROM `vzaumod` WHERE `mnn1` LIKE '%ж%'")),
                 store::diskFullMessage(local->dataDir()));
        QVERIFY2(!rescue.cancel(), "a statement waited for disk space until the disk was freed");
    }
    disk->release();
    // The server takes the insert up again within a minute (until then
    // whatever needs the table would be given up as before).
    store::Connection plain(local->settings());
    const auto waiting = [&plain] {
        for (const QStringList& session : rowsOf(plain, QStringLiteral("SHOW PROCESSLIST")))
            if (session.value(6) == QLatin1String("Waiting for someone to free space"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!waiting(), 90000);
    QCOMPARE(countOf(*localConn, QStringLiteral("vzaumod")), 20000);
    QCOMPARE(rowsOf(*localConn, QStringLiteral("CHECK TABLE `vzaumod`")).value(0).value(3),
             QStringLiteral("OK"));
    query.execSql({QStringLiteral("INSERT INTO `vzaumod` VALUES (20001, 'а', 'б', 'в', '')")});
    QCOMPARE(countOf(*localConn, QStringLiteral("vzaumod")), 20001);
}

int main(int argc, char* argv[])
{
    noMounts = enterMountNamespace();
    QCoreApplication application(argc, argv);
    TestFullDisk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exchange_fulldisk.moc"
