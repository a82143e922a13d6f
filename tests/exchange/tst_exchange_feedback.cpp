// Storing and sending feedback against two real servers: the local one and a
// stand-in for the project's server with the program's own rights there.
#include "Recorder.h"
#include "Rows.h"
#include "exchange/core/Feedback.h"
#include "exchange/core/SenderIdentity.h"
#include "store/DateLiteral.h"
#include "store/DbError.h"
#include "support/ProjectServer.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QTest>
#include <memory>

namespace
{
const QString question = QStringLiteral("warning: Собщение отправить сейчас (или при обновлении) ?");
const QString notice = QStringLiteral("warning: У вас должен быть подключен интернет!");
const QString sentNotice = QStringLiteral("information: Сообщение отправлено!");
const QString failure = QStringLiteral("warning: Во время отправки письма произошла ошибка.");
const QString saved =
    QStringLiteral("information: Сообщение сохранено! При синхронизации с интернетом, оно будет отправлено");
const QString clear = QStringLiteral("clear inputs");
const QString close = QStringLiteral("close form");
const QString senderId = QStringLiteral("Москва, стандартное время WS-01");

QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}
} // namespace

class TestFeedback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storeAndSend_data();
    void storeAndSend();
    void sendsWholeQueueInOrder();
    void valuesTravelExactly_data();
    void valuesTravelExactly();
    void failingInsertKeepsQueue();
    void failingStoreChangesNothing();
    void senderIdentification_data();
    void senderIdentification();
    void displayDateWhateverTheLocale();

private:
    void queueEarlier(int count);

    std::unique_ptr<TestServer> local;
    std::unique_ptr<ProjectServer> project;
    std::unique_ptr<store::Connection> localConn;
    std::unique_ptr<store::Connection> remoteConn;
    std::unique_ptr<store::Connection> projectRoot;
};

void TestFeedback::initTestCase()
{
    local = std::make_unique<TestServer>();
    REQUIRE_SERVER(*local);
    project = std::make_unique<ProjectServer>();
    REQUIRE_SERVER(*project);
    localConn = std::make_unique<store::Connection>(local->settings());
    remoteConn = std::make_unique<store::Connection>(project->settings());
    projectRoot = std::make_unique<store::Connection>(project->rootSettings());
}

void TestFeedback::init()
{
    local->clearTables();
    project->clearTables();
}

void TestFeedback::cleanupTestCase()
{
    projectRoot.reset();
    remoteConn.reset();
    localConn.reset();
    project.reset();
    local.reset();
}

void TestFeedback::queueEarlier(int count)
{
    for (int i = 1; i <= count; ++i) {
        QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod, special, text_, dr) VALUES "
                                           "('2026-0%1-1%1', 'Город %1', 'хирург', 'Письмо %1', 'MSK PC%1');")
                                .arg(i)),
                 QString());
    }
}

void TestFeedback::storeAndSend_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("received");

    QTest::newRow("No: queued, saved notice only")
        << 0 << false << false << QStringList{question, clear, saved, close} << 1 << 0;
    QTest::newRow("No with earlier messages")
        << 2 << false << false << QStringList{question, clear, saved, close} << 3 << 0;
    QTest::newRow("Yes: sent, queue empty")
        << 0 << true << false << QStringList{question, notice, sentNotice, clear, close} << 0 << 1;
    QTest::newRow("Yes with three earlier messages")
        << 3 << true << false << QStringList{question, notice, sentNotice, clear, close} << 0 << 4;
    QTest::newRow("Yes with the project server down")
        << 3 << true << true << QStringList{question, notice, failure, clear, saved, close} << 4 << 0;
}

void TestFeedback::storeAndSend()
{
    QFETCH(int, earlier);
    QFETCH(bool, yes);
    QFETCH(bool, serverDown);
    queueEarlier(earlier);

    store::ConnectionSettings remoteSettings = project->settings();
    if (serverDown)
        remoteSettings.port = TestServer::freePort();
    store::Connection remote(remoteSettings);
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    Recorder user;
    user.answers << yes;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    feedback.setSender(senderId);
    feedback.storeAndSend({QStringLiteral("Тверь, ЦРБ"), QStringLiteral("терапевт"), QStringLiteral("Текст")},
                          user);

    QFETCH(QStringList, log);
    QCOMPARE(user.log, log);
    QTEST(countOf(*localConn, QStringLiteral("mail")), "queued");
    QTEST(countOf(*projectRoot, QStringLiteral("mail")), "received");
}

void TestFeedback::sendsWholeQueueInOrder()
{
    queueEarlier(3);
    store::Query localQuery(*localConn);
    store::Query remoteQuery(*remoteConn);
    Recorder user;
    user.answers << true;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    feedback.setSender(senderId);
    feedback.storeAndSend({QStringLiteral("Новый"), QStringLiteral("ВОП"), QStringLiteral("Четвёртое")},
                          user);

    const QList<QStringList> received = rowsOf(
        *projectRoot, QStringLiteral("select date_, gorod, special, text_, dr from `mail` order by id"));
    const QList<QStringList> expected = {
        {QStringLiteral("2026-01-11"), QStringLiteral("Город 1"), QStringLiteral("хирург"),
         QStringLiteral("Письмо 1"), QStringLiteral("MSK PC1")},
        {QStringLiteral("2026-02-12"), QStringLiteral("Город 2"), QStringLiteral("хирург"),
         QStringLiteral("Письмо 2"), QStringLiteral("MSK PC2")},
        {QStringLiteral("2026-03-13"), QStringLiteral("Город 3"), QStringLiteral("хирург"),
         QStringLiteral("Письмо 3"), QStringLiteral("MSK PC3")},
        {today(), QStringLiteral("Новый"), QStringLiteral("ВОП"), QStringLiteral("Четвёртое"), senderId},
    };
    QCOMPARE(received, expected);
    QCOMPARE(user.log.last(), close);
    QCOMPARE(user.texts.last(), QStringLiteral("Сообщение отправлено!"));
}

void TestFeedback::valuesTravelExactly_data()
{
    QTest::addColumn<QString>("gorod");
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("text");

    QTest::newRow("all empty") << QString() << QString() << QString();
    QTest::newRow("memo of several lines: CR LF between, none after the last")
        << QStringLiteral("Омск") << QStringLiteral("невролог")
        << QStringLiteral("Первая строка\r\nВторая строка\r\n\r\nЧетвёртая");
    QTest::newRow("typed speciality")
        << QStringLiteral("Казань") << QStringLiteral("фтизиатр детский") << QStringLiteral("Текст");
    QTest::newRow("quotes, backslashes, comment marks are data")
        << QStringLiteral("ГКБ \"№1\", 'корпус' \\2\\") << QStringLiteral("\"); DROP TABLE `mail`; --")
        << QStringLiteral("/* не комментарий */ \\\" \\' \\n %_ ` *)");
}

void TestFeedback::valuesTravelExactly()
{
    QFETCH(QString, gorod);
    QFETCH(QString, special);
    QFETCH(QString, text);
    store::Query localQuery(*localConn);
    store::Query remoteQuery(*remoteConn);

    // Answered No: the queued row.
    Recorder first;
    exchange::Feedback feedback(localQuery, remoteQuery, first);
    feedback.setSender(senderId);
    feedback.storeAndSend({gorod, special, text}, first);
    const QStringList row = {today(), gorod, special, text, senderId};
    const QString read = QStringLiteral("select date_, gorod, special, text_, dr from `mail`");
    QCOMPARE(rowsOf(*localConn, read), QList<QStringList>{row});

    // The next message answered Yes sends it on unchanged.
    Recorder second;
    second.answers << true;
    exchange::Feedback again(localQuery, remoteQuery, second);
    again.setSender(senderId);
    again.storeAndSend({gorod, special, text}, second);
    QCOMPARE(rowsOf(*projectRoot, read), (QList<QStringList>{row, row}));
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
}

void TestFeedback::failingInsertKeepsQueue()
{
    // The project's server takes the first two rows and refuses the third.
    queueEarlier(2);
    QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod) VALUES ('2026-05-05', "
                                       "'Слишком длинный город для сервера');")),
             QString());
    QCOMPARE(
        project->run(QStringLiteral("ALTER TABLE `mail` MODIFY `gorod` VARCHAR(10) NOT NULL DEFAULT ''")),
        QString());
    store::Query localQuery(*localConn);
    store::Query remoteQuery(*remoteConn);
    Recorder user;
    user.answers << true;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    feedback.storeAndSend({QStringLiteral("Псков"), QString(), QString()}, user);
    QCOMPARE(
        project->run(QStringLiteral("ALTER TABLE `mail` MODIFY `gorod` VARCHAR(255) NOT NULL DEFAULT ''")),
        QString());

    QCOMPARE(user.log, (QStringList{question, notice, failure, clear, saved, close}));
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 4);
    QCOMPARE(rowsOf(*projectRoot, QStringLiteral("select gorod from `mail` order by id")),
             (QList<QStringList>{{QStringLiteral("Город 1")}, {QStringLiteral("Город 2")}}));
}

void TestFeedback::failingStoreChangesNothing()
{
    store::ConnectionSettings gone = local->settings();
    gone.port = TestServer::freePort();
    store::Connection deadLocal(gone);
    store::Query localQuery(deadLocal);
    store::Query remoteQuery(*remoteConn);
    Recorder user;
    user.answers << true;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    QVERIFY_THROWS_EXCEPTION(
        store::DbError,
        feedback.storeAndSend({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, user));
    QVERIFY(user.log.isEmpty()); // no question, inputs kept, window open
    QCOMPARE(countOf(*projectRoot, QStringLiteral("mail")), 0);
}

void TestFeedback::senderIdentification_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zone, blank, host")
        << QStringLiteral("Москва, стандартное время") << QStringLiteral("KAB-12")
        << QStringLiteral("Москва, стандартное время KAB-12");
    QTest::newRow("15 characters fit") << QStringLiteral("MSK") << QStringLiteral("ABCDEFGHIJKLMNO")
                                       << QStringLiteral("MSK ABCDEFGHIJKLMNO");
    QTest::newRow("16 characters do not")
        << QStringLiteral("MSK") << QStringLiteral("ABCDEFGHIJKLMNOP") << QStringLiteral("MSK (Unknown)");
    QTest::newRow("unreadable") << QStringLiteral("MSK") << QString() << QStringLiteral("MSK (Unknown)");
}

void TestFeedback::senderIdentification()
{
    QFETCH(QString, zone);
    QFETCH(QString, host);
    QTEST(exchange::senderIdentification(zone, host), "expected");
    QVERIFY(!exchange::standardTimeName().isEmpty());
}

void TestFeedback::displayDateWhateverTheLocale()
{
    // The suite runs in the C locale, whose short date would be "3/25/05".
    QCOMPARE(store::toDateLiteral(exchange::displayDate(QDate(2005, 3, 25))), QStringLiteral("2005-03-25"));
    QCOMPARE(exchange::displayDate(QDate(2004, 12, 1)), QStringLiteral("01.12.2004"));
}

QTEST_GUILESS_MAIN(TestFeedback)
#include "tst_exchange_feedback.moc"
