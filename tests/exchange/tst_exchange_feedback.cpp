// Storing and sending feedback against two real servers: the local one and a
// stand-in for the project's server with the program's own rights there.
#include "Recorder.h"
#include "Rows.h"
#include "exchange/core/Feedback.h"
#include "exchange/core/SenderIdentity.h"
#include "store/DateLiteral.h"
#include "store/DbFailure.h"
#include "support/ProjectServer.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace
{
// The expected log entries, written as the recorded boxes appear in the log: the box's kind, a
// colon, then its text.
const QString question = QStringLiteral("warning: Собщение отправить сейчас (или при обновлении) ?");
const QString notice = QStringLiteral("warning: У вас должен быть подключен интернет!");
const QString sentNotice = QStringLiteral("information: Сообщение отправлено!");
const QString failure = QStringLiteral("warning: Во время отправки письма произошла ошибка.");
const QString saved =
    QStringLiteral("information: Сообщение сохранено! При синхронизации с интернетом, оно будет отправлено");
const QString clear = QStringLiteral("clear inputs");
const QString close = QStringLiteral("close form");
// Passed to setSender so that the dr column gets this fixed text instead of the machine's own
// identity.
const QString senderId = QStringLiteral("Москва, стандартное время WS-01");

// This is the ISO form in which date_ reads back through rowsOf, so rows stored today compare
// against it.
QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}
} // namespace

// The local server holds the queue in its mail table, and the project server receives it.
// remoteConn sends with the program's own rights. projectRoot reads the project's mail table with
// root rights to check what arrived.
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
    void stalledServerGetsEachMessageOnce();
    void failingStoreChangesNothing();
    void sentOnlyWhatTheServerCommitted();
    void sentAgainAfterTheConnectionWasLost_data();
    void sentAgainAfterTheConnectionWasLost();
    void queuedWithoutDateSentWithoutDate();
    void textOutsideTheCodePageNotStored_data();
    void textOutsideTheCodePageNotStored();
    void tooLongNotStored_data();
    void tooLongNotStored();
    void longestStoredAndSent();
    void storedAgainOnceTheLocalServerIsBack();
    void senderIdentification_data();
    void senderIdentification();
    void senderIdentificationInAZoneTheSystemDoesNotKnow();
    void displayDateWhateverTheLocale();

private:
    void queueEarlier(int count);
    // One press of "Отправить" with the inputs, the question answered: what
    // the user was told and asked.
    QStringList send(store::Connection& remote, const exchange::FeedbackInput& input, bool yes = true);

    // These are held by pointer so that they are made in initTestCase and destroyed in
    // cleanupTestCase in a chosen order.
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
    // Every test starts with both servers' tables emptied.
    local->clearTables();
    project->clearTables();
}

void TestFeedback::cleanupTestCase()
{
    // The connections go before the servers they talk to.
    projectRoot.reset();
    remoteConn.reset();
    localConn.reset();
    project.reset();
    local.reset();
}

void TestFeedback::queueEarlier(int count)
{
    // Row i gets date 2026-0i-1i, "Город i" and "MSK PCi"; for i = 3 that is '2026-03-13'. The
    // pattern holds for counts up to 9.
    for (int i = 1; i <= count; ++i) {
        QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod, special, text_, dr) VALUES "
                                           "('2026-0%1-1%1', 'Город %1', 'хирург', 'Письмо %1', 'MSK PC%1');")
                                .arg(i)),
                 QString());
    }
}

QStringList TestFeedback::send(store::Connection& remote, const exchange::FeedbackInput& input, bool yes)
{
    // Each call gets its own queries and its own Recorder, so one call's log never carries
    // another's entries.
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    Recorder user;
    // The single answer is given to the send-now question.
    user.answers << yes;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    feedback.setSender(senderId);
    feedback.storeAndSend(input, user);
    return user.log;
}

void TestFeedback::storeAndSend_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("received");

    // In each row, queued is the number of rows left in the local mail table, and received is the
    // number of rows on the project server.
    QTest::newRow("No: queued, saved notice only")
        << 0 << false << false << QStringList{question, clear, saved, close} << 1 << 0;
    QTest::newRow("No with earlier messages")
        << 2 << false << false << QStringList{question, clear, saved, close} << 3 << 0;
    QTest::newRow("Yes: sent, queue empty")
        << 0 << true << false << QStringList{question, notice, sentNotice, clear, close} << 0 << 1;
    QTest::newRow("Yes with three earlier messages")
        << 3 << true << false << QStringList{question, notice, sentNotice, clear, close} << 0 << 4;
    // With the project server unreachable, the failure box comes first, then the saved notice, and
    // the queue keeps all four messages.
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
    // The free port leaves nothing listening, so the send cannot reach the project server.
    if (serverDown)
        remoteSettings.port = TestServer::freePort();
    store::Connection remote(remoteSettings);
    const QStringList told = send(
        remote, {QStringLiteral("Тверь, ЦРБ"), QStringLiteral("терапевт"), QStringLiteral("Текст")}, yes);

    QFETCH(QStringList, log);
    QCOMPARE(told, log);
    // QTEST compares the count against the data column with that name.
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

    // Ordering by id gives the order of arrival: the queued messages oldest first, and the new one
    // last with today's date.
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
    // Closing the form is the last step, and the sent notice is the last box the user saw.
    QCOMPARE(user.log.last(), close);
    QCOMPARE(user.texts().last(), QStringLiteral("Сообщение отправлено!"));
}

void TestFeedback::valuesTravelExactly_data()
{
    QTest::addColumn<QString>("gorod");
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("text");

    QTest::newRow("all empty") << QString() << QString() << QString();
    // The CR LF pairs must arrive as stored: none added, none removed.
    QTest::newRow("memo of several lines: CR LF between, none after the last")
        << QStringLiteral("Омск") << QStringLiteral("невролог")
        << QStringLiteral("Первая строка\r\nВторая строка\r\n\r\nЧетвёртая");
    QTest::newRow("typed speciality")
        << QStringLiteral("Казань") << QStringLiteral("фтизиатр детский") << QStringLiteral("Текст");
    // All these signs exist in Windows-1251, so they must be stored and sent unchanged.
    QTest::newRow("Windows-1251 beyond the letters: punctuation, signs, Ё")
        << QStringLiteral("Ёлкино, № 5") << QStringLiteral("терапевт — «участковый»")
        << QStringLiteral("Цена 10 €, ‰, ™, ±, §; „кавычки“ ‘одиночные’ … •");
    // Quotes, backslashes, SQL comment marks and wildcards must reach both tables as plain text.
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
    // The project server ends up with two identical rows, the queued one and the new one, and the
    // local queue is empty.
    QCOMPARE(rowsOf(*projectRoot, read), (QList<QStringList>{row, row}));
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
}

void TestFeedback::failingInsertKeepsQueue()
{
    // The project's server takes the first two rows and refuses the third:
    // it keeps none of them (they go together), and the queue keeps all.
    queueEarlier(2);
    // This third queued row has a city longer than 10 characters.
    QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod) VALUES ('2026-05-05', "
                                       "'Слишком длинный город для сервера');")),
             QString());
    // Narrowing the column to 10 makes the server refuse that row.
    QCOMPARE(
        project->run(QStringLiteral("ALTER TABLE `mail` MODIFY `gorod` VARCHAR(10) NOT NULL DEFAULT ''")),
        QString());
    store::Query localQuery(*localConn);
    store::Query remoteQuery(*remoteConn);
    Recorder user;
    user.answers << true;
    exchange::Feedback feedback(localQuery, remoteQuery, user);
    // The box is the send's own; the server's reason is kept in the log.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^the feedback queue was not sent: Data too long for "
                                                        "column 'gorod'")));
    feedback.storeAndSend({QStringLiteral("Псков"), QString(), QString()}, user);
    // The column is widened back, since init empties tables without restoring their columns, and
    // later tests send 255-character cities.
    QCOMPARE(
        project->run(QStringLiteral("ALTER TABLE `mail` MODIFY `gorod` VARCHAR(255) NOT NULL DEFAULT ''")),
        QString());

    QCOMPARE(user.log, (QStringList{question, notice, failure, clear, saved, close}));
    // The four rows are the two earlier messages, the long-city row and "Псков".
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 4);
    QCOMPARE(countOf(*projectRoot, QStringLiteral("mail")), 0);
}

void TestFeedback::stalledServerGetsEachMessageOnce()
{
    // The project's server answers an insert later than the read time-out
    // (a lock holds its table) and then goes on. The program has reported
    // the send as failed and kept the queue; the server keeps nothing of it
    // either, so the next send delivers each message once.
    queueEarlier(1);
    store::ConnectionSettings impatient = project->settings();
    // The short time-outs make the program give up while the root session's lock still holds.
    impatient.readTimeout = 2;
    impatient.writeTimeout = 2;
    store::Connection stalling(impatient);
    // The session's id is kept so that it can be looked for later in SHOW PROCESSLIST.
    const QString session = rowsOf(stalling, QStringLiteral("select connection_id()")).value(0).value(0);
    store::Connection holder(project->rootSettings());
    store::Query lock(holder);
    // The write lock held by root makes the program's insert wait past its time-out.
    lock.execSql({QStringLiteral("LOCK TABLES `mail` WRITE")});
    QCOMPARE(send(stalling, {QStringLiteral("Тверь"), QStringLiteral("ВОП"), QStringLiteral("Текст")}),
             (QStringList{question, notice, failure, clear, saved, close}));
    lock.execSql({QStringLiteral("UNLOCK TABLES")});
    // The server has done what it was sent, and the program's session is gone.
    const auto sessionGone = [&] {
        for (const QStringList& row : rowsOf(*projectRoot, QStringLiteral("SHOW PROCESSLIST")))
            if (row.value(0) == session)
                return false;
        return true;
    };
    // Only once the session is gone can the count show that the server kept nothing.
    QTRY_VERIFY_WITH_TIMEOUT(sessionGone(), 15000);
    QCOMPARE(countOf(*projectRoot, QStringLiteral("mail")), 0);
    // The queue holds two messages: the earlier one and "Тверь".
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 2);

    QCOMPARE(send(*remoteConn, {QStringLiteral("Псков"), QStringLiteral("ВОП"), QStringLiteral("Текст")}),
             (QStringList{question, notice, sentNotice, clear, close}));
    // Each message arrives once, in queue order, with "Псков" last.
    QCOMPARE(rowsOf(*projectRoot, QStringLiteral("select gorod from `mail` order by id")),
             (QList<QStringList>{
                 {QStringLiteral("Город 1")}, {QStringLiteral("Тверь")}, {QStringLiteral("Псков")}}));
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
    // The user is told in Russian; the database layer's words go to the log.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^the message cannot be stored: Can't connect")));
    QString told;
    try {
        feedback.storeAndSend({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, user);
    } catch (const store::DbFailure& e) {
        told = e.message();
    }
    QCOMPARE(told, exchange::Feedback::storeFailureMessage());
    QVERIFY(user.log.isEmpty()); // no question, inputs kept, window open
    QCOMPARE(countOf(*projectRoot, QStringLiteral("mail")), 0);
}

void TestFeedback::sentOnlyWhatTheServerCommitted()
{
    // A project server that does not commit on its own: every insert would
    // be undone when the connection closes, after "Сообщение отправлено!".
    ProjectServer manual(ProjectServer::Content::Empty, {QStringLiteral("autocommit=0")});
    REQUIRE_SERVER(manual);
    queueEarlier(2);
    {
        // The scope closes the remote connection before checking, so any rows left uncommitted
        // would be gone by then.
        store::Connection remote(manual.settings());
        QCOMPARE(send(remote, {QStringLiteral("Тверь"), QStringLiteral("ВОП"), QStringLiteral("Текст")}),
                 (QStringList{question, notice, sentNotice, clear, close}));
    }
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    // A new session sees only rows that were committed.
    store::Connection fresh(manual.rootSettings());
    QCOMPARE(rowsOf(fresh, QStringLiteral("select gorod from `mail` order by id")),
             (QList<QStringList>{
                 {QStringLiteral("Город 1")}, {QStringLiteral("Город 2")}, {QStringLiteral("Тверь")}}));
}

void TestFeedback::sentAgainAfterTheConnectionWasLost_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("the project server restarted") << true;
    QTest::newRow("the project server closed the idle connection") << false;
}

void TestFeedback::sentAgainAfterTheConnectionWasLost()
{
    QFETCH(bool, restart);
    if (!restart)
        QCOMPARE(project->run(QStringLiteral("SET GLOBAL wait_timeout = 1;")), QString());
    // One remote connection for the run, as the program holds it.
    store::Connection remote(project->settings());
    store::Query localQuery(*localConn);
    store::Query remoteQuery(remote);
    // Both sends share localQuery and remoteQuery, so the second one meets the connection the
    // first one left.
    const auto send = [&](const QString& gorod) {
        Recorder user;
        user.answers << true;
        exchange::Feedback feedback(localQuery, remoteQuery, user);
        feedback.setSender(senderId);
        feedback.storeAndSend({gorod, QStringLiteral("ВОП"), QStringLiteral("Текст")}, user);
        return user.log;
    };
    const QStringList sent = {question, notice, sentNotice, clear, close};
    QCOMPARE(send(QStringLiteral("Первое")), sent);
    if (restart)
        QCOMPARE(project->restart(), QString());
    // The wait lasts until the connection reports itself lost, so the second send starts on a dead
    // link.
    QTRY_VERIFY_WITH_TIMEOUT(remote.lost(), 15000);
    if (!restart)
        QCOMPARE(project->run(QStringLiteral("SET GLOBAL wait_timeout = 28800;")), QString());

    QCOMPARE(send(QStringLiteral("Второе")), sent);
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    QCOMPARE(rowsOf(*projectRoot, QStringLiteral("select gorod from `mail` order by id")),
             (QList<QStringList>{{QStringLiteral("Первое")}, {QStringLiteral("Второе")}}));
}

void TestFeedback::queuedWithoutDateSentWithoutDate()
{
    // Rows of an older build whose date reads back empty: none and a zero
    // date. The project's server refuses an empty date text; sent as NULL
    // they no longer hold the queue up for ever.
    QCOMPARE(local->run(QStringLiteral("INSERT INTO mail (date_, gorod) VALUES (NULL, 'Без даты'), "
                                       "('0000-00-00', 'Нулевая дата');")),
             QString());
    // Both dates read back as empty text.
    QCOMPARE(rowsOf(*localConn, QStringLiteral("select date_ from `mail` order by id")),
             (QList<QStringList>{{QString()}, {QString()}}));
    QCOMPARE(send(*remoteConn, {QStringLiteral("С датой"), QString(), QString()}),
             (QStringList{question, notice, sentNotice, clear, close}));
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    // "date_ is null" reads 1 for both old rows, which were sent as NULL, and 0 for the new one.
    QCOMPARE(
        rowsOf(*projectRoot, QStringLiteral("select gorod, date_ is null, date_ from `mail` order by id")),
        (QList<QStringList>{{QStringLiteral("Без даты"), QStringLiteral("1"), QString()},
                            {QStringLiteral("Нулевая дата"), QStringLiteral("1"), QString()},
                            {QStringLiteral("С датой"), QStringLiteral("0"), today()}}));
}

void TestFeedback::textOutsideTheCodePageNotStored_data()
{
    QTest::addColumn<QString>("gorod");
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listed");

    QTest::newRow("emoji in the message")
        << QStringLiteral("Тверь") << QStringLiteral("ВОП") << QStringLiteral("Спасибо! 😀👍😀")
        << QStringLiteral("«😀» (U+1F600), «👍» (U+1F44D)");
    QTest::newRow("a Latin letter with a diaeresis in the details")
        << QStringLiteral("Müller, Köln") << QString() << QStringLiteral("Текст")
        << QStringLiteral("«ü» (U+00FC), «ö» (U+00F6)");
    QTest::newRow("Chinese in the speciality")
        << QString() << QStringLiteral("中文") << QString() << QStringLiteral("«中» (U+4E2D), «文» (U+6587)");
    QTest::newRow("the one byte cp1251 leaves empty")
        << QString() << QString() << QStringLiteral("ab") << QStringLiteral("«» (U+0098)");
    // Fourteen characters are here: twelve are listed and the rest are counted, giving "и ещё 2".
    QTest::newRow("more than twelve")
        << QString() << QString() << QStringLiteral("ĀāĂăĄąĆćĈĉĊċČč")
        << QStringLiteral(
               "«Ā» (U+0100), «ā» (U+0101), «Ă» (U+0102), «ă» (U+0103), «Ą» (U+0104), «ą» (U+0105), "
               "«Ć» (U+0106), «ć» (U+0107), «Ĉ» (U+0108), «ĉ» (U+0109), «Ċ» (U+010A), «ċ» (U+010B), "
               "и ещё 2");
}

void TestFeedback::textOutsideTheCodePageNotStored()
{
    QFETCH(QString, gorod);
    QFETCH(QString, special);
    QFETCH(QString, text);
    QFETCH(QString, listed);
    // Told which characters, nothing stored; the form stays with its inputs.
    QCOMPARE(send(*remoteConn, {gorod, special, text}),
             QStringList{QStringLiteral("warning: Сообщение не сохранено: в нём есть знаки, которых нет в "
                                        "кодировке Windows-1251, и передать их разработчикам нельзя: ") +
                         listed + QStringLiteral(". Замените или удалите их и нажмите «Послать» ещё раз.")});
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    QCOMPARE(countOf(*projectRoot, QStringLiteral("mail")), 0);
}

void TestFeedback::tooLongNotStored_data()
{
    QTest::addColumn<QString>("gorod");
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("told");

    const QString city = QStringLiteral("Поле «Укажите свои данные (город, больница)»: ");
    // The message reports how much to cut: 300 − 255 = 45.
    QTest::newRow("a city of 300 characters")
        << QString(300, QChar(0x0433)) << QStringLiteral("ВОП") << QStringLiteral("Текст")
        << QStringList{city + QStringLiteral("300 знаков, а помещается не больше 255 — сократите на 45.")};
    // The word after the count follows Russian number agreement: 281 takes "знак", 282 takes
    // "знака", and 311 (ending in 11) takes "знаков".
    QTest::newRow("281: one character's word")
        << QString(281, QLatin1Char('x')) << QString() << QString()
        << QStringList{city + QStringLiteral("281 знак, а помещается не больше 255 — сократите на 26.")};
    QTest::newRow("282: a few characters' word")
        << QString(282, QLatin1Char('x')) << QString() << QString()
        << QStringList{city + QStringLiteral("282 знака, а помещается не больше 255 — сократите на 27.")};
    QTest::newRow("311: many characters' word")
        << QString(311, QLatin1Char('x')) << QString() << QString()
        << QStringList{city + QStringLiteral("311 знаков, а помещается не больше 255 — сократите на 56.")};
    QTest::newRow("a typed speciality one too long")
        << QString() << QString(256, QChar(0x0441)) << QString()
        << QStringList{QStringLiteral(
               "Поле «Врачебная специальность»: 256 знаков, а помещается не больше 255 — сократите на 1.")};
    // 65000 + 2 + 534 = 65536 characters, one over 65535, because the CR LF counts as two.
    QTest::newRow("a message whose line break tips it over")
        << QString() << QString()
        << QString(65000, QChar(0x0442)) + QStringLiteral("\r\n") + QString(534, QChar(0x0442))
        << QStringList{
               QStringLiteral("Поле «Текст сообщения»: 65536 знаков (перенос строки считается за два), а "
                              "помещается не больше 65535 — сократите на 1.")};
    // All three fields are reported, in the order city, speciality, message: 70000 − 65535 = 4465.
    QTest::newRow("all three")
        << QString(256, QLatin1Char('a')) << QString(300, QLatin1Char('b'))
        << QString(70000, QLatin1Char('c'))
        << QStringList{city + QStringLiteral("256 знаков, а помещается не больше 255 — сократите на 1."),
                       QStringLiteral("Поле «Врачебная специальность»: 300 знаков, а помещается не больше "
                                      "255 — сократите на 45."),
                       QStringLiteral("Поле «Текст сообщения»: 70000 знаков, а помещается не больше 65535 — "
                                      "сократите на 4465.")};
}

void TestFeedback::tooLongNotStored()
{
    QFETCH(QString, gorod);
    QFETCH(QString, special);
    QFETCH(QString, text);
    QFETCH(QStringList, told);
    // Told in Russian which input and by how much, nothing stored; the form
    // stays with its inputs.
    QCOMPARE(send(*remoteConn, {gorod, special, text}),
             QStringList{QStringLiteral("warning: Сообщение не сохранено: текст не помещается.\n") +
                         told.join(QLatin1Char('\n')) +
                         QStringLiteral("\nИсправьте и нажмите «Послать» ещё раз.")});
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    QCOMPARE(countOf(*projectRoot, QStringLiteral("mail")), 0);
}

void TestFeedback::longestStoredAndSent()
{
    // Inputs as long as the columns hold (the message's line breaks counted
    // twice) are stored and sent whole: the limits are the columns' own.
    const QString gorod = QString(255, QChar(0x0433));
    const QString special = QString(255, QChar(0x0441));
    const QString text =
        QString(40000, QChar(0x0442)) + QStringLiteral("\r\n") + QString(25533, QChar(0x0442));
    // 40000 + 2 + 25533 = 65535, exactly the limit.
    QCOMPARE(text.size(), 65535);
    QCOMPARE(send(*remoteConn, {gorod, special, text}),
             (QStringList{question, notice, sentNotice, clear, close}));
    QCOMPARE(rowsOf(*projectRoot, QStringLiteral("select gorod, special, text_ from `mail`")),
             (QList<QStringList>{{gorod, special, text}}));
}

void TestFeedback::storedAgainOnceTheLocalServerIsBack()
{
    // The local server went away: the store fails with a message of its own,
    // in Russian (nothing asked, the form keeps the text); once the server is
    // back the same connection is opened anew and the message is stored.
    store::Query localQuery(*localConn);
    store::Query remoteQuery(*remoteConn);
    QCOMPARE(countOf(*localConn, QStringLiteral("mail")), 0);
    // The local server is killed while localQuery's connection still points at it.
    local->kill();
    Recorder first;
    exchange::Feedback feedback(localQuery, remoteQuery, first);
    feedback.setSender(senderId);
    QVERIFY_THROWS_EXCEPTION(
        store::DbFailure,
        feedback.storeAndSend({QStringLiteral("Тверь"), QString(), QStringLiteral("Текст")}, first));
    // The store fails before anything is asked, so the log stays empty.
    QVERIFY(first.log.isEmpty());

    // The same Query objects are used again after the restart.
    QCOMPARE(local->restart(), QString());
    Recorder second;
    exchange::Feedback again(localQuery, remoteQuery, second);
    again.setSender(senderId);
    again.storeAndSend({QStringLiteral("Тверь"), QString(), QStringLiteral("Текст")}, second);
    QCOMPARE(second.log, (QStringList{question, clear, saved, close}));
    QCOMPARE(rowsOf(*localConn, QStringLiteral("select gorod, text_ from `mail`")),
             (QList<QStringList>{{QStringLiteral("Тверь"), QStringLiteral("Текст")}}));
}

void TestFeedback::senderIdentification_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zone, blank, host")
        << QStringLiteral("Москва, стандартное время") << QStringLiteral("KAB-12")
        << QStringLiteral("Москва, стандартное время KAB-12");
    // A host of 15 characters is kept, while one of 16, or an empty host, becomes "(Unknown)".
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

// With TZ naming no zone the system keeps universal time; the zone's name
// is that of universal time, never empty.
void TestFeedback::senderIdentificationInAZoneTheSystemDoesNotKnow()
{
    // TZ is saved and afterwards restored or unset, so the rest of the process keeps its own zone.
    const QByteArray old = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Invalid/Zone");
    const QString sender = exchange::senderIdentification();
    if (wasSet)
        qputenv("TZ", old);
    else
        qunsetenv("TZ");
    QVERIFY2(sender.startsWith(QStringLiteral("Всемирное координированное время ")), qPrintable(sender));
}

void TestFeedback::displayDateWhateverTheLocale()
{
    // The suite runs in the C locale, whose short date would be "3/25/05".
    QCOMPARE(store::toDateLiteral(exchange::displayDate(QDate(2005, 3, 25))), QStringLiteral("2005-03-25"));
    QCOMPARE(exchange::displayDate(QDate(2004, 12, 1)), QStringLiteral("01.12.2004"));
}

QTEST_GUILESS_MAIN(TestFeedback)
#include "tst_exchange_feedback.moc"
