// The interaction table's index built at the start with the notice window on
// the screen: the event loop keeps running meanwhile, nothing shows when the
// index is usable, and a request to end the program ends the wait at once,
// leaving an index that the next start builds anew.

#include "app/IndexPreparation.h"
#include "app/lifecycle/EndRequests.h"
#include "store/Connection.h"
#include "store/DbFailure.h"
#include "store/Query.h"
#include "store/VzaumodIndex.h"
#include "support/TestServer.h"
#include "ui/IndexNotice.h"
#include "ui/core/Termination.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace vindex = store::vzaumod::index;

namespace
{

// Rows enough for a build that lasts a good part of a second.
constexpr int tableRows = 200000;

ui::IndexNotice* shownNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<ui::IndexNotice*>(w); notice && notice->isVisible())
            return notice;
    return nullptr;
}

// Counts the showings of the notice window.
class NoticeShowings : public QObject
{
public:
    NoticeShowings() { qApp->installEventFilter(this); }
    ~NoticeShowings() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<ui::IndexNotice*>(watched))
            ++count;
        return false;
    }
};

} // namespace

class TestIndexPreparation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noticeWhileTheIndexIsBuilt_data();
    void noticeWhileTheIndexIsBuilt();
    void nothingShownWhenTheIndexIsUsable();
    void endRequestedDuringTheBuild_data();
    void endRequestedDuringTheBuild();

private:
    std::unique_ptr<TestServer> server;
    std::unique_ptr<store::Connection> conn;
};

void TestIndexPreparation::initTestCase()
{
    server = std::make_unique<TestServer>();
    REQUIRE_SERVER(*server);
    QCOMPARE(server->runFile(TestServer::sourceDir() + QStringLiteral("/db/schema.sql")), QString());
    // The generator's shape: a name in about twenty rows.
    QCOMPARE(server->run(QStringLiteral("insert into `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) "
                                        "select seq, concat('препарат ', seq div 20), "
                                        "concat('вещество ', (seq * 7919) mod %1), "
                                        "concat('эффект ', seq mod 300), '' from seq_1_to_%2")
                             .arg(tableRows / 20)
                             .arg(tableRows)),
             QString());
    // The program's own connection: through the socket, the server proved its own.
    conn = std::make_unique<store::Connection>(server->ownSettings());
}

void TestIndexPreparation::init()
{
    REQUIRE_SERVER(*server);
}

void TestIndexPreparation::cleanupTestCase()
{
    conn.reset();
    server.reset();
}

void TestIndexPreparation::noticeWhileTheIndexIsBuilt_data()
{
    QTest::addColumn<QString>("shape");
    // A data folder of a build before the index.
    QTest::newRow("no index") << QStringLiteral("none");
    // A build cut short.
    QTest::newRow("incomplete index") << QStringLiteral("incomplete");
}

void TestIndexPreparation::noticeWhileTheIndexIsBuilt()
{
    QFETCH(QString, shape);
    vindex::drop(*conn);
    if (shape == QLatin1String("incomplete")) {
        QVERIFY(vindex::ensure(*conn, -1).built);
        store::Query(*conn).execSql({QStringLiteral("update `vzaumod_state` set `complete` = 0")});
    }
    QVERIFY(!vindex::read(*conn).usable);

    // Looks every 10 ms at the notice window while the build runs.
    int ticks = 0;
    int ticksWithNotice = 0;
    QString caption;
    QString text;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ui::IndexNotice* notice = shownNotice()) {
            ++ticksWithNotice;
            caption = notice->windowTitle();
            text = notice->Label1->text();
        }
    });
    timer.start();
    ui::Termination termination;
    std::unique_ptr<app::IndexBuild> pending;
    QElapsedTimer took;
    took.start();
    QVERIFY(app::prepareInteractionIndex(*conn, termination, pending));
    const qint64 ms = took.elapsed();
    timer.stop();

    QVERIFY(!pending);
    QVERIFY(vindex::read(*conn).usable);
    QCOMPARE(shownNotice(), nullptr);
    // The loop ran all along: timers fired, the window stood on the screen.
    QVERIFY2(ms >= 200, qPrintable(QStringLiteral("the build took only %1 ms").arg(ms)));
    QVERIFY2(ticks >= ms / 10 / 4, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    QCOMPARE(ticksWithNotice, ticks);
    QCOMPARE(caption, QStringLiteral("Подготовка базы данных"));
    QCOMPARE(text,
             QStringLiteral("Программа готовит базу данных к работе после обновления. Это делается один "
                            "раз и может занять несколько минут."));
}

void TestIndexPreparation::nothingShownWhenTheIndexIsUsable()
{
    const vindex::Build build = vindex::ensure(*conn, -1);
    QVERIFY(build.built);
    const QString version = vindex::read(*conn).version;
    NoticeShowings showings;
    ui::Termination termination;
    std::unique_ptr<app::IndexBuild> pending;
    QVERIFY(app::prepareInteractionIndex(*conn, termination, pending));
    QVERIFY(!pending);
    QCOMPARE(showings.count, 0);
    // Left as it was: not built again.
    QCOMPARE(vindex::read(*conn).version, version);
}

void TestIndexPreparation::endRequestedDuringTheBuild_data()
{
    QTest::addColumn<QString>("how");
    // The system asks (the session ends): SIGTERM, served by the event loop.
    QTest::newRow("SIGTERM") << QStringLiteral("signal");
    // The user closes the notice window from its title bar.
    QTest::newRow("notice closed") << QStringLiteral("close");
}

void TestIndexPreparation::endRequestedDuringTheBuild()
{
    QFETCH(QString, how);
    vindex::drop(*conn);

    ui::Termination termination;
    app::EndRequests endRequests;
    QObject::connect(&endRequests, &app::EndRequests::requested, [&termination] { termination.request(); });
    QElapsedTimer sinceRequest;
    QTimer::singleShot(150, [&] {
        sinceRequest.start();
        if (how == QLatin1String("signal")) {
            ::raise(SIGTERM);
        } else {
            ui::IndexNotice* notice = shownNotice();
            QVERIFY(notice);
            notice->close();
        }
    });
    std::unique_ptr<app::IndexBuild> pending;
    QVERIFY(!app::prepareInteractionIndex(*conn, termination, pending));
    QVERIFY(sinceRequest.isValid());
    const qint64 waited = sinceRequest.elapsed();
    QVERIFY(termination.requested());
    QCOMPARE(shownNotice(), nullptr);
    // The wait ended at once; the build still runs.
    QVERIFY2(waited < 500, qPrintable(QStringLiteral("%1 ms after the request").arg(waited)));
    QVERIFY(pending);
    QVERIFY(!pending->finished());

    // The program ends as "Выход" ends it: the server is stopped, the
    // build's statement fails, and the thread is waited for.
    server->stop();
    QElapsedTimer joining;
    joining.start();
    const vindex::Build cut = [&] {
        while (!pending->finished() && joining.elapsed() < 30000)
            QTest::qWait(20);
        return pending->result();
    }();
    QVERIFY(pending->finished());
    pending.reset();
    QVERIFY(!cut.built);
    QVERIFY(!cut.reason.isEmpty());

    // The next start finds the index unusable (incomplete, or not there),
    // and builds it anew.
    QCOMPARE(server->restart(), QString());
    conn = std::make_unique<store::Connection>(server->ownSettings());
    QVERIFY(!vindex::read(*conn).usable);
    try {
        store::Query q(*conn);
        q.openSql({QStringLiteral("select `complete` from `vzaumod_state`")});
        if (!q.eof())
            QCOMPARE(q.field(0), QStringLiteral("0"));
    } catch (const store::DbFailure& e) {
        QCOMPARE(e.nativeCode(), QStringLiteral("1146")); // not there
    }
    QVERIFY(app::indexNeedsBuild(*conn));
    const vindex::Build again = vindex::ensure(*conn, -1);
    QVERIFY2(again.built, qPrintable(again.reason));
    QVERIFY(!again.wasUsable);
    QVERIFY(!again.caughtUp);
    QCOMPARE(again.rows, qint64(tableRows));
}

QTEST_MAIN(TestIndexPreparation)
#include "tst_index_preparation.moc"
