// The tables' columns are written in three places: db/schema.sql (the local
// database), server/schema.sql (the project's) and the statements of store/.
// The synchronisation and the feedback queue read `select *` by position, so
// the three must agree column for column; these cases fail as soon as one of
// them is changed alone. The keys too: the synchronisation relies on the
// primary key on `id` (a row with an id already held is refused, rows are
// asked in id order), and an index on a searched column could change which
// row a statement finds first.
#include "store/Connection.h"
#include "store/Info.h"
#include "store/Mail.h"
#include "store/Query.h"
#include "store/Table.h"
#include "store/Vzaumod.h"
#include "support/ProjectServer.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

namespace
{

const QString local = QStringLiteral("adverse_l");
const QString project = QStringLiteral("kestrum_adverse");

QStringList rows(store::Connection& connection, const QString& sql)
{
    store::Query q(connection);
    q.openSql({sql});
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList row;
        for (int i = 0; i < q.columnCount(); ++i)
            row << q.field(i);
        out << row.join(QLatin1Char(' '));
    }
    return out;
}

// Everything about a table's columns that a statement or a positional read
// relies on, one line per column in the table's order, and the table's own
// character set and collation (which new text columns take).
QStringList columnsOf(store::Connection& connection, const QString& schema, const QString& table)
{
    const QString where = QStringLiteral("table_schema = '%1' and table_name = '%2'").arg(schema, table);
    return rows(connection,
                QStringLiteral("select concat_ws(' | ', ordinal_position, column_name, column_type, "
                               "ifnull(character_set_name, '-'), ifnull(collation_name, '-'), "
                               "is_nullable, ifnull(column_default, '(no default)'), extra) "
                               "from information_schema.columns where ") +
                    where + QStringLiteral(" order by ordinal_position")) +
           rows(connection,
                QStringLiteral(
                    "select concat('table collation ', table_collation) from information_schema.tables "
                    "where ") +
                    where);
}

// Every key and index of a table, one line per column of each, by name and
// position in the key: whether it is unique, the column, a prefix length, the
// kind of index.
QStringList keysOf(store::Connection& connection, const QString& schema, const QString& table)
{
    return rows(connection,
                QStringLiteral("select concat_ws(' | ', index_name, non_unique, seq_in_index, column_name, "
                               "ifnull(sub_part, '-'), index_type) from information_schema.statistics "
                               "where table_schema = '%1' and table_name = '%2' "
                               "order by index_name, seq_in_index")
                    .arg(schema, table));
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void bothDatabasesHaveTheSameColumnsAndKeys_data();
    void bothDatabasesHaveTheSameColumnsAndKeys();
    void appendTableIsTheInteractionTable_data();
    void appendTableIsTheInteractionTable();
    void appendedRowReadsBackInPlace();
    void queueReadsBackInPlace_data();
    void queueReadsBackInPlace();
    void feedbackLimitsAreTheColumns_data();
    void feedbackLimitsAreTheColumns();
    void newsReadBackInPlace_data();
    void newsReadBackInPlace();

private:
    store::Connection& connectionTo(const QString& schema)
    {
        return schema == local ? *localRoot : *projectRoot;
    }

    std::unique_ptr<ProjectServer> server; // holds adverse_l as well
    std::unique_ptr<store::Connection> localRoot;
    std::unique_ptr<store::Connection> projectRoot;
};

void TestSchema::initTestCase()
{
    server = std::make_unique<ProjectServer>();
    REQUIRE_SERVER(*server);
    localRoot = std::make_unique<store::Connection>(server->server().settings());
    projectRoot = std::make_unique<store::Connection>(server->rootSettings());
}

void TestSchema::init()
{
    server->server().clearTables();
    server->clearTables();
}

void TestSchema::cleanupTestCase()
{
    projectRoot.reset();
    localRoot.reset();
    server.reset();
}

void TestSchema::bothDatabasesHaveTheSameColumnsAndKeys_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("vzaumod") << "vzaumod";
    QTest::newRow("info") << "info";
    QTest::newRow("mail") << "mail";
}

void TestSchema::bothDatabasesHaveTheSameColumnsAndKeys()
{
    QFETCH(QString, table);
    const QStringList ours = columnsOf(*localRoot, local, table);
    QVERIFY2(ours.size() > 1, qPrintable(table + QStringLiteral(" is missing in ") + local));
    QCOMPARE(columnsOf(*projectRoot, project, table), ours);
    // Every table is keyed by its id alone, and by nothing else.
    const QStringList keys = keysOf(*localRoot, local, table);
    QCOMPARE(keys, QStringList{QStringLiteral("PRIMARY | 0 | 1 | id | - | BTREE")});
    QCOMPARE(keysOf(*projectRoot, project, table), keys);
}

// The synchronisation reads the project's rows by position into the fields of
// the append table, which inserts them by name into the local table.
void TestSchema::appendTableIsTheInteractionTable_data()
{
    QTest::addColumn<QString>("schema");
    QTest::newRow("local") << local;
    QTest::newRow("project") << project;
}

void TestSchema::appendTableIsTheInteractionTable()
{
    QFETCH(QString, schema);
    QStringList fields;
    for (const store::Table::Field& f : store::vzaumod::appendTable().fields)
        fields << (f.integer ? f.name + QStringLiteral(" int")
                             : f.name + QStringLiteral(" varchar(%1)").arg(f.size));
    const QStringList columns =
        rows(connectionTo(schema),
             QStringLiteral(
                 "select concat(column_name, ' ', data_type, ifnull(concat('(', character_maximum_length, "
                 "')'), '')) from information_schema.columns where table_schema = '%1' and table_name = "
                 "'vzaumod' order by ordinal_position")
                 .arg(schema));
    QCOMPARE(columns, fields);
}

// A row posted through the append table, field by field, reads back from
// `select *` with each value at its field's position.
void TestSchema::appendedRowReadsBackInPlace()
{
    store::Table table(*localRoot, store::vzaumod::appendTable());
    const QVector<store::Table::Field> fields = store::vzaumod::appendTable().fields;
    QStringList values;
    table.append();
    for (int i = 0; i < fields.size(); ++i) {
        values << (fields.at(i).integer ? QString::number(70 + i) : QStringLiteral("text %1").arg(i));
        table.setAsString(fields.at(i).name, values.last());
    }
    table.post();
    const QStringList read = rows(*localRoot, store::vzaumod::checkStatement());
    QCOMPARE(read, QStringList{values.join(QLatin1Char(' '))});
}

// The queue is read by position (1 to 5) locally and sent with the same
// insert to the project's server, through the program's account there.
void TestSchema::queueReadsBackInPlace_data()
{
    appendTableIsTheInteractionTable_data();
}

void TestSchema::queueReadsBackInPlace()
{
    QFETCH(QString, schema);
    std::unique_ptr<store::Connection> account;
    if (schema == project)
        account = std::make_unique<store::Connection>(server->settings());
    store::Connection& writer = account ? *account : connectionTo(schema);
    store::Query insert(writer);
    insert.execSql(store::mail::insertLines(QStringLiteral("2024-03-05"), QStringLiteral("Город"),
                                            QStringLiteral("Специальность"), QStringLiteral("Текст"),
                                            QStringLiteral("Отправитель")));

    store::Query queue(connectionTo(schema));
    queue.openSql({store::mail::queueStatement()});
    QCOMPARE(queue.recordCount(), 1);
    const QStringList expected{QStringLiteral("2024-03-05"), QStringLiteral("Город"),
                               QStringLiteral("Специальность"), QStringLiteral("Текст"),
                               QStringLiteral("Отправитель")};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(queue.field(1 + i), expected.at(i));
}

// The feedback window refuses a text longer than its column holds before
// anything is stored: its limits are the columns' sizes in both databases.
void TestSchema::feedbackLimitsAreTheColumns_data()
{
    appendTableIsTheInteractionTable_data();
}

void TestSchema::feedbackLimitsAreTheColumns()
{
    QFETCH(QString, schema);
    const QStringList limits{QStringLiteral("gorod %1").arg(store::mail::gorodCharacters),
                             QStringLiteral("special %1").arg(store::mail::specialCharacters),
                             QStringLiteral("text_ %1").arg(store::mail::textCharacters)};
    QCOMPARE(rows(connectionTo(schema),
                  QStringLiteral("select concat(column_name, ' ', character_maximum_length) from "
                                 "information_schema.columns where table_schema = '%1' and table_name = "
                                 "'mail' and column_name in ('gorod', 'special', 'text_') order by "
                                 "ordinal_position")
                      .arg(schema)),
             limits);
}

// Pulled news are read by position (2: date_, 3: text_) from the project's
// server and stored with the local insert.
void TestSchema::newsReadBackInPlace_data()
{
    appendTableIsTheInteractionTable_data();
}

void TestSchema::newsReadBackInPlace()
{
    QFETCH(QString, schema);
    store::Query insert(connectionTo(schema));
    insert.execSql(
        store::info::insertUnreadLines(1, QStringLiteral("2024-03-05"), QStringLiteral("Новость")));

    std::unique_ptr<store::Connection> account;
    if (schema == project)
        account = std::make_unique<store::Connection>(server->settings());
    store::Query news(account ? *account : connectionTo(schema));
    news.openSql({store::info::newerStatement(0)});
    QCOMPARE(news.recordCount(), 1);
    QCOMPARE(news.field(1), QStringLiteral("1"));
    QCOMPARE(news.field(2), QStringLiteral("2024-03-05"));
    QCOMPARE(news.field(3), QStringLiteral("Новость"));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
