// The project's server as the program meets it: the rights of its account and
// the demo content, against a real server made from server/ and db/.
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Query.h"
#include "store/SqlText.h"
#include "support/ProjectServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using store::Connection;
using store::DbError;
using store::Query;

namespace
{

// Rows that are neither alias rows nor warning rows.
const QString interaction = QStringLiteral("`mnn2` <> '*' and `Поле4` <> '*'");

QString scalar(Connection& conn, const QString& sql)
{
    Query q(conn);
    q.addLine(sql);
    q.open();
    return q.field(0);
}

// Runs a statement of one or more lines as the program does; returns the
// database layer's message, empty when it succeeded.
QString attempt(Connection& conn, const QString& statement)
{
    try {
        Query q(conn);
        for (const QString& line : statement.split(QLatin1Char('\n')))
            q.addLine(line);
        if (statement.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            q.open();
        else
            q.execSql();
        return QString();
    } catch (const DbError& e) {
        return e.message().isEmpty() ? QStringLiteral("(failed without a message)") : e.message();
    }
}

} // namespace

class TestProjectServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void accountReadsWhatSynchronisationPulls();
    void accountSendsFeedback();
    void accountMayDoNothingElse_data();
    void accountMayDoNothingElse();

    void demoHoldsTheSampleUnchanged();
    void demoInteractionsAboveTheSample();
    void demoTextsAreCp1251AndFit();
    void demoNewsAboveTheSample();

private:
    QString onProject(const QString& sql) { return scalar(*root, sql); }
    QString fingerprint();

    std::unique_ptr<ProjectServer> project;
    std::unique_ptr<Connection> remote; // kestrum_quellmar, as the program connects
    std::unique_ptr<Connection> root;   // root on kestrum_adverse
    std::unique_ptr<Connection>
        local; // adverse_l holding the sample: a copy before its first synchronisation
    QString sampleMaxId;
    QString sampleMaxInfo;
};

void TestProjectServer::initTestCase()
{
    project = std::make_unique<ProjectServer>(ProjectServer::Content::Demo);
    REQUIRE_SERVER(*project);
    QCOMPARE(project->server().runFile(TestServer::sourceDir() + QStringLiteral("/db/sample-data.sql")),
             QString());
    remote = std::make_unique<Connection>(project->settings());
    root = std::make_unique<Connection>(project->rootSettings());
    local = std::make_unique<Connection>(project->server().settings());
    sampleMaxId = scalar(*local, QStringLiteral("select max(`id`) from `vzaumod`"));
    sampleMaxInfo = scalar(*local, QStringLiteral("select max(id) from `info`"));
    QVERIFY(sampleMaxId.toInt() > 0);
    QVERIFY(sampleMaxInfo.toInt() > 0);
}

void TestProjectServer::cleanupTestCase()
{
    local.reset();
    root.reset();
    remote.reset();
    project.reset();
}

// Everything the account could change or read beyond its rights.
QString TestProjectServer::fingerprint()
{
    return onProject(QStringLiteral(
        "select concat_ws('/', "
        "(select count(*) from `vzaumod`), "
        "(select sum(crc32(concat_ws('|', `id`, `mnn1`, `mnn2`, `effect`, `Поле4`))) from `vzaumod`), "
        "(select count(*) from `info`), "
        "(select sum(crc32(concat_ws('|', `id`, `new`, `date_`, `text_`))) from `info`), "
        "(select count(*) from `mail`), "
        "(select group_concat(concat(table_name, '.', column_name) order by table_name, ordinal_position) "
        " from information_schema.columns where table_schema = 'kestrum_adverse'))"));
}

void TestProjectServer::accountReadsWhatSynchronisationPulls()
{
    Query q(*remote);
    q.addLine(QStringLiteral("select * from `vzaumod` where `id` > \"%1\";").arg(sampleMaxId));
    q.open();
    QCOMPARE(q.columnCount(), 5);
    QCOMPARE(QString::number(q.recordCount()),
             onProject(QStringLiteral("select count(*) from `vzaumod` where `id` > %1").arg(sampleMaxId)));
    QVERIFY(q.field(0).toInt() > sampleMaxId.toInt());

    // An empty local table gives the empty watermark: every row is pulled.
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("select * from `vzaumod` where `id` > \"\";"));
    q.open();
    QCOMPARE(QString::number(q.recordCount()), onProject(QStringLiteral("select count(*) from `vzaumod`")));

    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("select * from `info` where `id` > \"%1\"").arg(sampleMaxInfo));
    q.open();
    QCOMPARE(q.columnCount(), 4);
    QCOMPARE(QString::number(q.recordCount()),
             onProject(QStringLiteral("select count(*) from `info` where `id` > %1").arg(sampleMaxInfo)));
}

void TestProjectServer::accountSendsFeedback()
{
    QCOMPARE(onProject(QStringLiteral("select count(*) from `mail`")), QStringLiteral("0"));

    struct Message {
        QString date, gorod, special, text, dr;
    };
    const Message messages[] = {
        {QStringLiteral("2026-12-12"), QStringLiteral("Тверь, ГКБ №1"),
         QStringLiteral("клинический фармаколог"),
         QStringLiteral("Первая строка\r\nвторая: \"кавычки\", 'апострофы', C:\\путь и */ конец"),
         QStringLiteral("RTZ 2 (зима) pc-therapy")},
        {QStringLiteral("2026-01-31"), QString(), QStringLiteral("ВОП"), QString(),
         QStringLiteral("UTC (Unknown)")},
    };
    for (const Message& m : messages) {
        const QString insert =
            QStringLiteral("INSERT INTO `mail` (  `date_` , `gorod` , `special` , `text_` , `dr` )\n"
                           "VALUES ( \"%1\", \"%2\", \"%3\", \"%4\", \"%5\")")
                .arg(store::sqlText(m.date), store::sqlText(m.gorod), store::sqlText(m.special),
                     store::sqlText(m.text), store::sqlText(m.dr));
        QCOMPARE(attempt(*remote, insert), QString());
    }

    // The server numbers the rows itself and keeps every value exactly.
    Query q(*root);
    q.addLine(QStringLiteral("select * from `mail` order by 1"));
    q.open();
    QCOMPARE(q.recordCount(), 2);
    for (int i = 0; i < 2; ++i, q.next()) {
        QCOMPARE(q.field(0), QString::number(i + 1));
        QCOMPARE(q.field(1), messages[i].date);
        QCOMPARE(q.field(2), messages[i].gorod);
        QCOMPARE(q.field(3), messages[i].special);
        QCOMPARE(q.field(4), messages[i].text);
        QCOMPARE(q.field(5), messages[i].dr);
    }
}

void TestProjectServer::accountMayDoNothingElse_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update vzaumod") << QStringLiteral(
        "update `vzaumod` set `effect` = \"x\" where `id` = \"1\"");
    QTest::newRow("delete vzaumod") << QStringLiteral("delete from `vzaumod` where `id` = \"1\"");
    QTest::newRow("insert vzaumod") << QStringLiteral(
        "INSERT INTO `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`)\n"
        "VALUES ( \"100000\", \"А\", \"Б\", \"В\", \"\")");
    QTest::newRow("update info") << QStringLiteral("update `info` set `new` = \"0\"");
    QTest::newRow("insert info") << QStringLiteral("INSERT INTO `info` (  `new` , `date_` , `text_` )\n"
                                                   "VALUES ( \"1\", \"2026-12-12\", \"Новая версия\");");
    QTest::newRow("select mail") << QStringLiteral("select * from `mail`");
    QTest::newRow("update mail") << QStringLiteral("update `mail` set `text_` = \"\"");
    QTest::newRow("delete mail") << QStringLiteral("delete from `mail`");
    QTest::newRow("truncate mail") << QStringLiteral("truncate table `mail`");
    QTest::newRow("drop vzaumod") << QStringLiteral("drop table `vzaumod`");
    QTest::newRow("alter info") << QStringLiteral("alter table `info` add `x` int");
    QTest::newRow("create table") << QStringLiteral("create table `t` (`a` int)");
    QTest::newRow("other database") << QStringLiteral("select * from `adverse_l`.`vzaumod`");
    QTest::newRow("accounts") << QStringLiteral("select * from `mysql`.`user`");
}

void TestProjectServer::accountMayDoNothingElse()
{
    QFETCH(QString, statement);
    const QString before = fingerprint();
    const QString why = attempt(*remote, statement);
    QVERIFY2(why.contains(QLatin1String("denied"), Qt::CaseInsensitive),
             qPrintable(QStringLiteral("not refused as it should be: ") +
                        (why.isEmpty() ? QStringLiteral("succeeded") : why)));
    QCOMPARE(fingerprint(), before);
}

void TestProjectServer::demoHoldsTheSampleUnchanged()
{
    // A copy holding the sample pulls only what lies above it, so the rows
    // up to the sample's highest ids must be the sample's own.
    const QString rows = QStringLiteral("select concat(count(*), '/', sum(crc32(concat_ws('|', `id`, `mnn1`, "
                                        "`mnn2`, `effect`, `Поле4`)))) "
                                        "from `vzaumod` where `id` <= %1")
                             .arg(sampleMaxId);
    QCOMPARE(onProject(rows), scalar(*local, rows));
    const QString news =
        QStringLiteral("select concat(count(*), '/', sum(crc32(concat_ws('|', `id`, `date_`, "
                       "`text_`)))) from `info` where `id` <= %1")
            .arg(sampleMaxInfo);
    QCOMPARE(onProject(news), scalar(*local, news));
}

void TestProjectServer::demoInteractionsAboveTheSample()
{
    const QString above = QStringLiteral("`id` > %1 and %2").arg(sampleMaxId, interaction);

    // At least 30 further pairs, each counted once (the earlier order by name).
    QVERIFY2(
        onProject(QStringLiteral("select count(*) from `vzaumod` where %1 and `mnn1` < `mnn2`").arg(above))
                .toInt() >= 30,
        "fewer than 30 new interaction pairs");

    // Every new row has its mirror row with the same effect, also new.
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` a where %1 and not exists (select 1 from "
                                 "`vzaumod` b where b.`id` > %2 and b.`mnn1` = a.`mnn2` and b.`mnn2` = "
                                 "a.`mnn1` and binary b.`effect` = binary a.`effect`)")
                      .arg(above, sampleMaxId)),
        QStringLiteral("0"));

    // No pair is held twice, neither among the new rows nor beside a sample row.
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from (select 1 from `vzaumod` where %1 group by `mnn1`, "
                                 "`mnn2` having count(*) > 1) t")
                      .arg(interaction)),
        QStringLiteral("0"));
    QCOMPARE(onProject(QStringLiteral("select count(*) - count(distinct `id`) from `vzaumod`")),
             QStringLiteral("0"));

    // Names are plain: not empty, no blanks around them (a blank would keep
    // the pair from being found), not the marker.
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` where %1 and (`mnn1` = '' or `mnn2` = '' or "
                                 "char_length(`mnn1`) <> char_length(trim(`mnn1`)) or "
                                 "char_length(`mnn2`) <> char_length(trim(`mnn2`)) or `effect` = '')")
                      .arg(above)),
        QStringLiteral("0"));

    // New trade names and warnings point at medicines the table knows.
    const QString heldPair = QStringLiteral("b.`mnn2` <> '*' and b.`Поле4` <> '*'");
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` a where a.`id` > %1 and a.`mnn2` = '*' and "
                                 "not exists (select 1 from `vzaumod` b where b.`mnn1` = a.`Поле4` and %2)")
                      .arg(sampleMaxId, heldPair)),
        QStringLiteral("0"));
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `vzaumod` a where a.`id` > %1 and a.`Поле4` = '*' and "
                                 "not exists (select 1 from `vzaumod` b where b.`mnn1` = a.`mnn1` and %2)")
                      .arg(sampleMaxId, heldPair)),
        QStringLiteral("0"));
}

void TestProjectServer::demoTextsAreCp1251AndFit()
{
    // Every text column of the three tables is cp1251 ...
    QCOMPARE(
        onProject(QStringLiteral("select count(distinct table_name) from information_schema.columns where "
                                 "table_schema = 'kestrum_adverse' and table_name in ('vzaumod', 'info', "
                                 "'mail')")),
        QStringLiteral("3"));
    QCOMPARE(onProject(QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                                      "'kestrum_adverse' and character_set_name is not null and "
                                      "character_set_name <> 'cp1251'")),
             QStringLiteral("0"));
    // ... holds the code page's bytes ...
    QVERIFY(
        onProject(QStringLiteral("select count(*) from `vzaumod` where `id` > %1 and `mnn1` = 'Варфарин' and "
                                 "hex(`mnn1`) = 'C2E0F0F4E0F0E8ED'")
                      .arg(sampleMaxId))
            .toInt() > 0);
    // ... and the demo file holds nothing the code page lacks.
    QFile file(TestServer::sourceDir() + QStringLiteral("/server/demo-data.sql"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QCOMPARE(store::cp1251Repertoire(text), text);

    // Texts fit the 255 characters the program keeps.
    QCOMPARE(onProject(QStringLiteral(
                           "select count(*) from `vzaumod` where `id` > %1 and greatest(char_length(`mnn1`), "
                           "char_length(`mnn2`), char_length(`effect`), char_length(`Поле4`)) > 255")
                           .arg(sampleMaxId)),
             QStringLiteral("0"));
    QCOMPARE(
        onProject(QStringLiteral("select count(*) from `info` where `id` > %1 and char_length(`text_`) > 255")
                      .arg(sampleMaxInfo)),
        QStringLiteral("0"));
}

void TestProjectServer::demoNewsAboveTheSample()
{
    // Read as the synchronisation reads them.
    Query q(*remote);
    q.addLine(QStringLiteral("select * from `info` where `id` > \"%1\"").arg(sampleMaxInfo));
    q.open();
    QVERIFY(q.recordCount() > 0);
    const QString latestSample = scalar(*local, QStringLiteral("select max(`date_`) from `info`"));
    const QRegularExpression literal(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    int announcements = 0;
    for (; !q.eof(); q.next()) {
        QVERIFY2(literal.match(q.field(2)).hasMatch(), qPrintable(q.field(2)));
        QVERIFY2(q.field(2) > latestSample, "a new item is dated before the sample's news");
        QVERIFY(!q.field(3).isEmpty());
        if (q.field(3).contains(QStringLiteral("Новая версия")))
            ++announcements;
    }
    QCOMPARE(announcements, 1);
}

QTEST_GUILESS_MAIN(TestProjectServer)
#include "tst_projectserver.moc"
