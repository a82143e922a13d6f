#include "store/VzaumodIndex.h"

#include "store/Connection.h"
#include "store/DistinctValues.h"
#include "store/Query.h"
#include "store/RowStream.h"
#include "store/StoreLog.h"

#include <QElapsedTimer>

#include <algorithm>

namespace store::vzaumod::index
{

namespace
{

// --- The objects -------------------------------------------------------------

const QStringList tables{QStringLiteral("vzaumod_keys"), QStringLiteral("vzaumod_names1"),
                         QStringLiteral("vzaumod_names2"), QStringLiteral("vzaumod_pages"),
                         QStringLiteral("vzaumod_state")};
const QStringList procedures{QStringLiteral("vzaumod_index_row"), QStringLiteral("vzaumod_index_change"),
                             QStringLiteral("vzaumod_index_append")};
const QStringList triggers{QStringLiteral("vzaumod_index_insert"), QStringLiteral("vzaumod_index_update"),
                           QStringLiteral("vzaumod_index_delete")};

// The keys table gets its indexes once filled: built from sorted keys, far
// faster than key by key.
const QString keysTable =
    QStringLiteral("create table `vzaumod_keys` (`id` int not null, `hash1` int unsigned not null, "
                   "`hash2` int unsigned not null, primary key (`id`)) engine=InnoDB");
const QString keysIndexes = QStringLiteral(
    "alter table `vzaumod_keys` add key `hash1` (`hash1`, `id`), add key `hash2` (`hash2`, `id`)");

QString namesTable(int column)
{
    return QStringLiteral("create table `vzaumod_names%1` (`seq` int not null auto_increment, "
                          "`name` varchar(255) character set cp1251 collate cp1251_nopad_bin not null, "
                          "`hash` int unsigned as (crc32(`name`)) persistent, ")
               .arg(column) +
           (column == 1 ? QStringLiteral("`first_row` bigint null, ") : QString()) +
           QStringLiteral("primary key (`seq`), unique key `name` (`name`)) engine=InnoDB");
}

const QString pagesTable = QStringLiteral(
    "create table `vzaumod_pages` (`page` bigint not null, `id` int not null, primary key (`page`)) "
    "engine=InnoDB");

// The shape of the index: one built by a program that makes another shape is
// not used, but built anew.
constexpr int format = 2;

const QString stateTable =
    QStringLiteral("create table `vzaumod_state` (`one` tinyint not null, `format` int not null, "
                   "`generation` varchar(40) not null, "
                   "`complete` tinyint not null, `row_total` bigint not null, `top_id` bigint null, "
                   "`version` bigint not null, `ordered` tinyint not null, `holes` tinyint not null, "
                   "primary key (`one`)) engine=InnoDB");

// A row appended by another client (or by anything but store::Table): its
// keys, its names, its page, and the state. The position of the row in a
// scan is the row count before it, as long as the rows come in id order
// onto a table without room inside. A failure marks the index incomplete.
//
// Every procedure locks the state row before it adds names: the names then
// come in the order of their numbers (`seq`), transaction after
// transaction, and a reader that has read the names up to one number has
// read every name below it (store::NameIndex reads only the names above).
const QString rowProcedure = QStringLiteral(R"(
create procedure `vzaumod_index_row`(i bigint, m1 varchar(255) character set cp1251,
                                     m2 varchar(255) character set cp1251)
begin
  declare r, t bigint default null;
  declare o, h tinyint;
  declare failed tinyint default 0;
  declare continue handler for sqlexception set failed = 1;
  select `row_total`, `top_id`, `ordered`, `holes` into r, t, o, h from `vzaumod_state` where `one` = 1
    for update;
  if r is not null then
    set o = o and not h and (t is null or i > t);
    insert into `vzaumod_keys` (`id`, `hash1`, `hash2`) values (i, crc32(m1), crc32(m2))
      on duplicate key update `hash1` = values(`hash1`), `hash2` = values(`hash2`);
    insert ignore into `vzaumod_names1` (`name`, `first_row`) values (m1, if(o, r, null));
    insert ignore into `vzaumod_names2` (`name`) values (m2);
    if o and r mod 200 = 0 then
      insert into `vzaumod_pages` (`page`, `id`) values (r div 200, i) on duplicate key update `id` = values(`id`);
    end if;
    update `vzaumod_state` set `row_total` = r + 1, `top_id` = greatest(ifnull(t, i), i), `ordered` = o,
      `version` = `version` + 1, `complete` = `complete` and not failed where `one` = 1;
  end if;
end)");

// A row changed (new_id set) or deleted (new_id null): its keys follow, new
// names are added; room may now be free inside the table.
const QString changeProcedure = QStringLiteral(R"(
create procedure `vzaumod_index_change`(old_id bigint, new_id bigint, m1 varchar(255) character set cp1251,
                                        m2 varchar(255) character set cp1251)
begin
  declare r bigint default null;
  declare failed tinyint default 0;
  declare continue handler for sqlexception set failed = 1;
  select `row_total` into r from `vzaumod_state` where `one` = 1 for update;
  delete from `vzaumod_keys` where `id` = old_id;
  if new_id is not null then
    insert into `vzaumod_keys` (`id`, `hash1`, `hash2`) values (new_id, crc32(m1), crc32(m2))
      on duplicate key update `hash1` = values(`hash1`), `hash2` = values(`hash2`);
    insert ignore into `vzaumod_names1` (`name`) values (m1);
    insert ignore into `vzaumod_names2` (`name`) values (m2);
  end if;
  update `vzaumod_state` set `holes` = 1, `version` = `version` + 1,
    `row_total` = `row_total` - if(new_id is null, 1, 0), `complete` = `complete` and not failed where `one` = 1;
end)");

// The rows with ids from a to b that store::Table appended (in id order):
// the same as the row procedure, for all of them at once, in one transaction.
const QString appendProcedure = QStringLiteral(R"(
create procedure `vzaumod_index_append`(a bigint, b bigint, expected bigint)
begin
  declare r, t, n, f, l bigint default null;
  declare o, h tinyint;
  declare failed tinyint default 0;
  declare continue handler for sqlexception set failed = 1;
  start transaction;
  select `row_total`, `top_id`, `ordered`, `holes` into r, t, o, h from `vzaumod_state` where `one` = 1 for update;
  if r is not null then
    select count(*), min(`id`), max(`id`) into n, f, l from `vzaumod` where `id` between a and b;
    if n > 0 then
      set o = o and not h and (t is null or f > t);
      insert into `vzaumod_keys` (`id`, `hash1`, `hash2`)
        select `id`, crc32(`mnn1`), crc32(`mnn2`) from `vzaumod` where `id` between a and b
        on duplicate key update `hash1` = values(`hash1`), `hash2` = values(`hash2`);
      insert into `vzaumod_names1` (`name`, `first_row`)
        select g.`name`, min(g.`pos`) from
          (select `mnn1` collate cp1251_nopad_bin as `name`,
                  if(o, r + row_number() over (order by `id`) - 1, null) as `pos`
           from `vzaumod` where `id` between a and b) g
        where not exists (select 1 from `vzaumod_names1` x where x.`name` = g.`name`)
        group by g.`name` order by min(g.`pos`);
      insert into `vzaumod_names2` (`name`)
        select distinct g.`name` from
          (select `mnn2` collate cp1251_nopad_bin as `name` from `vzaumod` where `id` between a and b) g
        where not exists (select 1 from `vzaumod_names2` x where x.`name` = g.`name`);
      if o then
        insert into `vzaumod_pages` (`page`, `id`)
          select v.`pos` div 200, v.`id` from
            (select `id`, r + row_number() over (order by `id`) - 1 as `pos` from `vzaumod`
             where `id` between a and b) v
          where v.`pos` mod 200 = 0
          on duplicate key update `id` = values(`id`);
      end if;
      -- Rows in the range that were not appended now: the index no longer knows what it holds.
      update `vzaumod_state` set `row_total` = r + n, `top_id` = greatest(ifnull(t, l), l), `ordered` = o,
        `version` = `version` + 1, `complete` = `complete` and not failed and n = expected where `one` = 1;
    end if;
  end if;
  commit;
end)");

// The triggers do nothing that could refuse the statement that fired them:
// a failure inside is caught and leaves the index incomplete.
const QString insertTrigger = QStringLiteral(R"(
create trigger `vzaumod_index_insert` after insert on `vzaumod` for each row
begin
  declare continue handler for sqlexception begin end;
  if @vzaumod_appending is null then
    call `vzaumod_index_row`(new.`id`, new.`mnn1`, new.`mnn2`);
  end if;
end)");

const QString updateTrigger = QStringLiteral(R"(
create trigger `vzaumod_index_update` after update on `vzaumod` for each row
begin
  declare continue handler for sqlexception begin end;
  call `vzaumod_index_change`(old.`id`, new.`id`, new.`mnn1`, new.`mnn2`);
end)");

const QString deleteTrigger = QStringLiteral(R"(
create trigger `vzaumod_index_delete` after delete on `vzaumod` for each row
begin
  declare continue handler for sqlexception begin end;
  call `vzaumod_index_change`(old.`id`, null, null, null);
end)");

QString stateStatement()
{
    return QStringLiteral(
               "select s.`complete` and s.`format` = %1, s.`row_total`, s.`version`, s.`generation`, "
               "s.`ordered`, s.`holes`, "
               "(select count(*) from `vzaumod`), "
               "(select count(*) from `information_schema`.`triggers` where `trigger_schema` = database() "
               "and `event_object_table` = 'vzaumod' and `trigger_name` in "
               "('vzaumod_index_insert', 'vzaumod_index_update', 'vzaumod_index_delete')) "
               "from `vzaumod_state` s where s.`one` = 1")
        .arg(format);
}

// One row: the table's engine, whether its primary key is `id` alone and
// an integer, the collations of mnn1 and mnn2, and its data size.
QString shapeStatement()
{
    return QStringLiteral(
        "select t.`engine`, "
        "(select count(*) = 1 and max(`column_name`) = 'id' from `information_schema`.`statistics` "
        " where `table_schema` = database() and `table_name` = 'vzaumod' and `index_name` = 'PRIMARY'), "
        "(select `data_type` from `information_schema`.`columns` where `table_schema` = database() "
        " and `table_name` = 'vzaumod' and `column_name` = 'id'), "
        "(select `collation_name` from `information_schema`.`columns` where `table_schema` = database() "
        " and `table_name` = 'vzaumod' and `column_name` = 'mnn1'), "
        "(select `collation_name` from `information_schema`.`columns` where `table_schema` = database() "
        " and `table_name` = 'vzaumod' and `column_name` = 'mnn2'), "
        "t.`data_length` + t.`index_length` "
        "from `information_schema`.`tables` t where t.`table_schema` = database() and t.`table_name` = "
        "'vzaumod'");
}

QString hexLiteral(QByteArrayView bytes)
{
    return bytes.isEmpty()
               ? QStringLiteral("''")
               : QStringLiteral("X'") + QString::fromLatin1(bytes.toByteArray().toHex()) + QLatin1Char('\'');
}

// Inserts rows of values in statements of a few hundred kilobytes.
class Batch
{
public:
    Batch(Query& query, QString head) : m_query(query), m_head(std::move(head)) {}
    void add(const QString& values)
    {
        if (!m_sql.isEmpty())
            m_sql += QLatin1Char(',');
        m_sql += values;
        if (m_sql.size() > 400000)
            flush();
    }
    void flush()
    {
        if (m_sql.isEmpty())
            return;
        m_query.execSql({m_head + m_sql});
        m_sql.clear();
    }

private:
    Query& m_query;
    QString m_head;
    QString m_sql;
};

// What an index that is not there, or of another shape, gives.
bool isMissing(const DbFailure& e)
{
    // ER_NO_SUCH_TABLE, ER_BAD_FIELD_ERROR
    return e.nativeCode() == QLatin1String("1146") || e.nativeCode() == QLatin1String("1054");
}

} // namespace

State read(Connection& connection)
{
    Query q(connection);
    try {
        q.openSql({stateStatement()});
    } catch (const DbFailure& e) {
        if (isMissing(e))
            return State();
        throw;
    }
    State s;
    if (q.eof())
        return s;
    const bool complete = q.field(0) == QLatin1String("1");
    s.rows = q.field(1).toLongLong();
    const bool holds = q.field(6) == q.field(1);
    const bool triggered = q.field(7) == QLatin1String("3");
    s.usable = complete && holds && triggered;
    s.ordered = s.usable && q.field(4) == QLatin1String("1");
    s.pristine = s.ordered && q.field(5) == QLatin1String("0");
    s.generation = q.field(3);
    s.version = s.generation + QLatin1Char(':') + q.field(2) + QLatin1Char(':') + q.field(1);
    return s;
}

void drop(Connection& connection)
{
    Query q(connection);
    for (const QString& trigger : triggers)
        q.execSql({QStringLiteral("drop trigger if exists `%1`").arg(trigger)});
    for (const QString& procedure : procedures)
        q.execSql({QStringLiteral("drop procedure if exists `%1`").arg(procedure)});
    q.execSql(
        {QStringLiteral("drop table if exists `") + tables.join(QStringLiteral("`, `")) + QLatin1Char('`')});
}

namespace
{
// Adds the rows appended above the index's highest id when those are all it
// lacks (an append it was not brought up to date with). True when the index
// is usable then.
bool catchUp(Connection& connection)
{
    Query q(connection);
    try {
        q.openSql(
            {QStringLiteral("select s.`top_id`, s.`row_total`, (select count(*) from `vzaumod`), "
                            "(select count(*) from `vzaumod` where `id` > s.`top_id`), "
                            "(select max(`id`) from `vzaumod`) from `vzaumod_state` s where s.`one` = 1 and "
                            "s.`complete` and s.`format` = %1 and s.`top_id` is not null")
                 .arg(format)});
    } catch (const DbFailure& e) {
        if (isMissing(e))
            return false;
        throw;
    }
    if (q.eof())
        return false;
    const qint64 top = q.field(0).toLongLong();
    const qint64 held = q.field(1).toLongLong();
    const qint64 rows = q.field(2).toLongLong();
    const qint64 above = q.field(3).toLongLong();
    const qint64 last = q.field(4).toLongLong();
    q.close();
    if (rows <= held || above != rows - held)
        return false;
    for (const QString& statement : appendedStatements(top + 1, last, above))
        q.execSql({statement});
    return read(connection).usable;
}
} // namespace

Build ensure(Connection& connection, qint64 freeBytes)
{
    Build build;
    QElapsedTimer total;
    total.start();
    try {
        if (read(connection).usable) {
            build.built = true;
            build.wasUsable = true;
            return build;
        }
        if (catchUp(connection)) {
            build.built = true;
            build.caughtUp = true;
            build.totalMs = total.elapsed();
            return build;
        }
        Query q(connection);
        q.openSql({shapeStatement()});
        const QString engine = q.field(0);
        const bool shaped = q.field(1) == QLatin1String("1") && q.field(2) == QLatin1String("int") &&
                            q.field(3) == QLatin1String("cp1251_general_ci") &&
                            q.field(4) == QLatin1String("cp1251_general_ci");
        const qint64 size = q.field(5).toLongLong();
        q.close();
        if (engine.compare(QLatin1String("Aria"), Qt::CaseInsensitive) != 0 || !shaped) {
            // An InnoDB table (data folders of early builds) is read in id
            // order anyway, but is not indexed: it is read as before.
            build.reason =
                QStringLiteral("the interaction table is no Aria table keyed by an integer id with "
                               "mnn1 and mnn2 under cp1251_general_ci (%1)")
                    .arg(engine);
            return build;
        }
        drop(connection);

        // Without room inside, appended rows lie at the end.
        const bool rewrite = freeBytes < 0 || freeBytes > 2 * size + qint64(64) * 1024 * 1024;
        if (rewrite) {
            QElapsedTimer t;
            t.start();
            q.execSql({QStringLiteral("alter table `vzaumod` force")});
            build.rewriteMs = t.elapsed();
        }
        q.execSql({stateTable});
        q.execSql({QStringLiteral("insert into `vzaumod_state` values (1, %1, uuid(), 0, 0, null, 0, 1, %2)")
                       .arg(format)
                       .arg(rewrite ? 0 : 1)});
        q.execSql({keysTable});
        q.execSql({namesTable(1)});
        q.execSql({namesTable(2)});
        q.execSql({pagesTable});
        q.execSql({rowProcedure});
        q.execSql({changeProcedure});
        q.execSql({appendProcedure});
        // From here on every change of the table reaches the index (and
        // moves the version, which the end of the build checks).
        q.execSql({insertTrigger});
        q.execSql({updateTrigger});
        q.execSql({deleteTrigger});
        q.openSql({QStringLiteral("select `version` from `vzaumod_state`")});
        const QString version = q.field(0);
        q.close();

        // One scan: the order of the ids, the names with their first rows,
        // the pages.
        DistinctValues::Builder names1;
        DistinctValues::Builder names2;
        std::vector<qint64> pages;
        qint64 rows = 0;
        qint64 top = 0;
        bool ascending = true;
        RowStream::read(connection,
                        QStringLiteral("select `id`, cast(`mnn1` as binary), cast(`mnn2` as binary) "
                                       "from `vzaumod` use index ()"),
                        [&](const RowStream::Row& row) {
                            const qint64 id = row.bytes(0).toByteArray().toLongLong();
                            if (rows > 0 && id <= top)
                                ascending = false;
                            top = std::max(top, id);
                            if (rows % pageRows == 0)
                                pages.push_back(id);
                            names1.add(row.bytes(1));
                            names2.add(row.bytes(2));
                            ++rows;
                        });

        // In parts, each a transaction of its own: one of ten million rows
        // would leave its undo log in InnoDB's system tablespace for good.
        for (QString after = QStringLiteral("-2147483649");;) {
            q.execSql(
                {QStringLiteral("insert ignore into `vzaumod_keys` (`id`, `hash1`, `hash2`) "
                                "select `id`, crc32(`mnn1`), crc32(`mnn2`) from `vzaumod` where `id` > %1 "
                                "order by `id` limit 500000")
                     .arg(after)});
            q.openSql({QStringLiteral("select max(`id`) is null, max(`id`) from `vzaumod_keys`")});
            const bool none = q.field(0) == QLatin1String("1");
            const QString last = q.field(1);
            q.close();
            if (none || last == after)
                break;
            after = last;
        }
        q.execSql({keysIndexes});
        {
            Batch batch(q,
                        QStringLiteral("insert ignore into `vzaumod_names1` (`name`, `first_row`) values "));
            for (int i = 0; i < names1.size(); ++i)
                batch.add(QLatin1Char('(') + hexLiteral(names1.bytes(i)) + QLatin1Char(',') +
                          QString::number(names1.firstRow(i)) + QLatin1Char(')'));
            batch.flush();
        }
        {
            Batch batch(q, QStringLiteral("insert ignore into `vzaumod_names2` (`name`) values "));
            for (int i = 0; i < names2.size(); ++i)
                batch.add(QLatin1Char('(') + hexLiteral(names2.bytes(i)) + QLatin1Char(')'));
            batch.flush();
        }
        {
            Batch batch(q, QStringLiteral("insert ignore into `vzaumod_pages` (`page`, `id`) values "));
            for (size_t i = 0; i < pages.size(); ++i)
                batch.add(QStringLiteral("(%1,%2)").arg(i).arg(pages[i]));
            batch.flush();
        }
        // Complete only when nothing changed the table meanwhile.
        q.execSql(
            {QStringLiteral("update `vzaumod_state` set `complete` = 1, `row_total` = %1, `top_id` = %2, "
                            "`ordered` = %3 where `one` = 1 and `version` = %4")
                 .arg(rows)
                 .arg(rows > 0 ? QString::number(top) : QStringLiteral("null"))
                 .arg(ascending ? 1 : 0)
                 .arg(version)});
        build.rows = rows;
        build.built = read(connection).usable;
        if (!build.built)
            build.reason = QStringLiteral("the interaction table changed while the index was built");
    } catch (const DbFailure& e) {
        build.reason = e.message();
    }
    build.totalMs = total.elapsed();
    return build;
}

QString appendingStatement()
{
    return QStringLiteral("set @vzaumod_appending = 1");
}

QStringList appendedStatements(qint64 first, qint64 last, qint64 count)
{
    // 1305: the procedure does not exist (no index).
    return {QStringLiteral("set @vzaumod_appending = null"),
            QStringLiteral("begin not atomic declare continue handler for 1305 begin end; "
                           "call `vzaumod_index_append`(%1, %2, %3); end")
                .arg(first)
                .arg(last)
                .arg(count)};
}

QString namesStatement(int column, qint64 after)
{
    return QStringLiteral("select `seq`, cast(`name` as binary), `hash`%1 from `vzaumod_names%2` "
                          "where `seq` > %3 order by `seq`")
        .arg(column == 1 ? QStringLiteral(", `first_row`") : QString())
        .arg(column)
        .arg(after);
}

QString weightsStatement()
{
    // Each byte followed by "a": a blank alone would be a trailing blank.
    QStringList fields;
    for (int b = 0; b < 256; ++b)
        fields << QStringLiteral(
                      "hex(left(weight_string(convert(X'%1' using cp1251) collate cp1251_general_ci), 1))")
                      .arg(QString::asprintf("%02X61", b));
    return QStringLiteral("select ") + fields.join(QStringLiteral(", "));
}

QString pagesStatement()
{
    return QStringLiteral("select `page`, `id` from `vzaumod_pages` order by `page`");
}

QString rowsFromStatement(qint64 id, int count)
{
    return QStringLiteral("select * from `vzaumod` where `id` >= %1 order by `id` limit %2")
        .arg(id)
        .arg(count);
}

QString hashList(const QList<quint32>& hashes)
{
    // No hash: no row.
    if (hashes.isEmpty())
        return QStringLiteral("null");
    QString list;
    list.reserve(hashes.size() * 11);
    for (qsizetype i = 0; i < hashes.size(); ++i) {
        if (i > 0)
            list += QLatin1Char(',');
        list += QString::number(hashes.at(i));
    }
    return list;
}

QString keyedRowsStatement(int column, const QList<quint32>& hashes, const QString& condition, int limit,
                           Order order)
{
    return QStringLiteral("select v.`id`, v.`mnn1`, v.`mnn2`, v.`effect`, v.`Поле4` from `vzaumod_keys` k "
                          "straight_join `vzaumod` v on v.`id` = k.`id` where k.`hash%1` in (%2)")
               .arg(column)
               .arg(hashList(hashes)) +
           (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
           (order == Order::ById ? QStringLiteral(" order by k.`id`") : QString()) +
           (limit > 0 ? QStringLiteral(" limit ") + QString::number(limit) : QString());
}

QString keyedCountStatement(int column, const QList<quint32>& hashes)
{
    return QStringLiteral("select count(*) from `vzaumod_keys` where `hash%1` in (%2)")
        .arg(column)
        .arg(hashList(hashes));
}

} // namespace store::vzaumod::index
