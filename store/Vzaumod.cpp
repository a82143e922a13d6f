/*
 * Builds the SQL text for each statement on `vzaumod` and its per-session candidate table. Every
 * user-supplied value goes through sqlText() or likeText(). The pair, warning and candidate
 * statements all take their conditions from the same private helpers, so a query and its candidate
 * form carry identical patterns. The candidate statements work together in order: a build
 * statement creates part 1, add statements append further parts, and the per-part selects read
 * them by `seq`. appendTable() hands the two insert builders and the group limits to Table.
 */
#include "store/Vzaumod.h"

#include "store/SqlText.h"

namespace store::vzaumod
{

QString checkStatement()
{
    return QStringLiteral("select * from `vzaumod`");
}

QString checkFirstRowStatement()
{
    return checkStatement() + QStringLiteral(" limit 1");
}

QString completionStatement()
{
    return QStringLiteral("select `mnn1` from `vzaumod` use index ()");
}

QString presenceStatement(const QString& text)
{
    // For example the text aspirin gives like "%aspirin%".
    return QStringLiteral("select * from `vzaumod` where `mnn1` like \"%") + likeText(text) +
           QStringLiteral("%\"");
}

QString aliasStatement(const QString& text)
{
    // An equality test, so "%" and "_" are literal here and only sqlText() escaping applies.
    return QStringLiteral("select * from `vzaumod` where `mnn1` = \"") + sqlText(text) +
           QStringLiteral("\" and `mnn2` = \"*\"");
}

namespace
{
// The conditions of the pair and warning queries. Every statement that finds
// or gathers rows for them builds its condition here, so that all of them
// hold the very same pattern text.
QString containsCondition(const QString& name)
{
    // Single quotes here, double quotes elsewhere; sqlText() escapes both, so either quote works.
    return QStringLiteral("`mnn1` like '%") + likeText(name) + QStringLiteral("%'");
}

QString pairCondition(const QString& first, const QString& second)
{
    return containsCondition(first) + QStringLiteral(" and `mnn2` like '%") + likeText(second) +
           QStringLiteral("%'");
}

QString warningCondition(const QString& name)
{
    // No leading "%": this is a prefix match, restricted to rows whose fourth column is "*".
    return QStringLiteral("`mnn1` like \"") + likeText(name) + QStringLiteral("%\" and `поле4` = \"*\"");
}

// Shared by the candidate table and all selects from it, so candidate rows keep the column
// positions of select * from `vzaumod`.
const QString candidateColumns = QStringLiteral("`id`, `mnn1`, `mnn2`, `effect`, `Поле4`");
} // namespace

QString pairStatement(const QString& first, const QString& second)
{
    return QStringLiteral("select * from `vzaumod` where ") + pairCondition(first, second) +
           QStringLiteral("; ");
}

QString warningStatement(const QString& name)
{
    return QStringLiteral("select * from `vzaumod` where ") + warningCondition(name);
}

QString nameKey(const QString& name)
{
    // Characters outside cp1251 all become "?", so two names that differ only in such characters
    // share a key.
    return likeText(name);
}

QString firstPairStatement(const QString& first, const QString& second)
{
    return QStringLiteral("select * from `vzaumod` where ") + pairCondition(first, second) +
           QStringLiteral(" limit 1");
}

QString firstWarningStatement(const QString& name)
{
    return warningStatement(name) + QStringLiteral(" limit 1");
}

// --- Candidate rows of the calculation --------------------------------------

QString candidateStateStatement()
{
    // Yields NULL when the variable was never set in this session.
    return QStringLiteral("select @vzaumod_candidates");
}

QString tableStateStatement()
{
    return QStringLiteral("select count(*), max(`id`) from `vzaumod`");
}

QString setCandidateStateStatement(const QString& state)
{
    // An assignment inside select returns the new value as a one-row result.
    return QStringLiteral("select @vzaumod_candidates := \"") + sqlText(state) + QStringLiteral("\"");
}

QString clearCandidateStateStatement()
{
    return QStringLiteral("select @vzaumod_candidates := null");
}

namespace
{
QString anyNameCondition(const QStringList& names)
{
    QStringList conditions;
    for (const QString& name : names)
        conditions << containsCondition(name);
    // For example names {a, b} give `mnn1` like '%a%' or `mnn1` like '%b%'.
    return conditions.join(QStringLiteral(" or "));
}
} // namespace

QString buildCandidatesStatement(const QStringList& names, int limit)
{
    // `seq` is auto_increment, so rows are numbered in the order the select yields them. The
    // selected constant 1 fills the declared `part` column, and the candidate columns follow after
    // it.
    return QStringLiteral("create or replace temporary table `vzaumod_candidates` "
                          "(`seq` int not null auto_increment, `part` int not null, "
                          "primary key using btree (`seq`)) engine=memory select 1 as `part`, ") +
           candidateColumns + QStringLiteral(" from `vzaumod` where ") + anyNameCondition(names) +
           QStringLiteral(" limit ") + QString::number(limit);
}

QString addCandidatesStatement(const QStringList& names, int part, int limit)
{
    // The auto_increment on `seq` carries on after the rows of earlier parts, so each part is
    // numbered after the one before.
    return QStringLiteral("insert into `vzaumod_candidates` (`part`, ") + candidateColumns +
           QStringLiteral(") select ") + QString::number(part) + QStringLiteral(", ") + candidateColumns +
           QStringLiteral(" from `vzaumod` where ") + anyNameCondition(names) + QStringLiteral(" limit ") +
           QString::number(limit);
}

QString candidateCountStatement()
{
    return QStringLiteral("select count(*) from `vzaumod_candidates`");
}

QString dropCandidatesStatement()
{
    // "if exists" makes this statement succeed when there is no table to drop.
    return QStringLiteral("drop temporary table if exists `vzaumod_candidates`");
}

QString nameMatchCountsStatement(const QStringList& names)
{
    QStringList sums;
    for (const QString& name : names)
        sums << QStringLiteral("sum(") + containsCondition(name) + QLatin1Char(')');
    return QStringLiteral("select ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" from `vzaumod`");
}

QString candidatePairStatement(const QString& first, const QString& second, int part)
{
    // "order by `seq` limit 1" returns the earliest gathered match within that part.
    return QStringLiteral("select ") + candidateColumns +
           QStringLiteral(" from `vzaumod_candidates` where `part` = ") + QString::number(part) +
           QStringLiteral(" and ") + pairCondition(first, second) + QStringLiteral(" order by `seq` limit 1");
}

QString candidateWarningStatement(const QString& name, int part)
{
    return QStringLiteral("select ") + candidateColumns +
           QStringLiteral(" from `vzaumod_candidates` where `part` = ") + QString::number(part) +
           QStringLiteral(" and ") + warningCondition(name) + QStringLiteral(" order by `seq` limit 1");
}

// --- Table browser ----------------------------------------------------------

QString browserStatement()
{
    return QStringLiteral("select * from `vzaumod`");
}

namespace
{
QString browserRowsStatement(const QStringList& ids)
{
    QStringList quoted;
    quoted.reserve(ids.size());
    for (const QString& id : ids)
        quoted.append(QLatin1Char('"') + sqlText(id) + QLatin1Char('"'));
    return QStringLiteral("select * from `vzaumod` where `id` in (") + quoted.join(QLatin1Char(',')) +
           QLatin1Char(')');
}
} // namespace

KeyedResult::Definition browserResult()
{
    KeyedResult::Definition d;
    // One row with two booleans. `keyed` is true when PRIMARY has exactly one column and that
    // column is id. `weighted` is true when mnn1 uses cp1251_general_ci.
    d.keyCheckStatement = QStringLiteral(
        "select (select count(*) = 1 and max(`column_name`) = 'id' from `information_schema`.`statistics` "
        "where `table_schema` = database() and `table_name` = 'vzaumod' and `index_name` = 'PRIMARY') as "
        "`keyed`, "
        "(select `collation_name` = 'cp1251_general_ci' from `information_schema`.`columns` "
        "where `table_schema` = database() and `table_name` = 'vzaumod' and `column_name` = 'mnn1') as "
        "`weighted`");
    // "limit 0" returns the result's columns with no rows.
    d.fieldsStatement = browserStatement() + QStringLiteral(" limit 0");
    d.keysStatement = QStringLiteral("select `id`, `mnn1` from `vzaumod` use index ()");
    d.weightedKeysStatement =
        QStringLiteral("select `id`, `mnn1`, weight_string(`mnn1`) from `vzaumod` use index ()");
    d.blankWeight = ' ';
    // The page fetch is this file's own builder, which selects the given ids.
    d.rowsStatement = &browserRowsStatement;
    d.keyField = QStringLiteral("id");
    d.wholeStatement = browserStatement();
    d.searchField = QStringLiteral("mnn1");
    return d;
}

QString medicineCountStatement()
{
    // Gives one row per group; the medicine count is the number of rows returned.
    return QStringLiteral("select count(`mnn1`) from `vzaumod` group by `mnn1`");
}

// --- Synchronisation --------------------------------------------------------

QString watermarkStatement()
{
    return QStringLiteral("select max(`id`) from `vzaumod`");
}

QString newerCountStatement(const QString& watermark)
{
    return QStringLiteral("select count(*), max(`id`) from `vzaumod` where `id` > \"") + sqlText(watermark) +
           QStringLiteral("\";");
}

QString newerStatement(const QString& watermark, const QString& highest)
{
    // The lower bound is exclusive and the upper inclusive; for example watermark 10 and highest
    // 15 select ids 11 to 15.
    return QStringLiteral("select * from `vzaumod` where `id` > \"") + sqlText(watermark) +
           QStringLiteral("\" and `id` <= \"") + sqlText(highest) + QStringLiteral("\" order by `id`;");
}

namespace
{
// The column order must match the field order of appendTable(), since Table hands values over in
// field order.
const QString appendInsert =
    QStringLiteral("INSERT INTO `vzaumod` (`id`, `mnn1`, `mnn2`, `effect`, `Поле4`) VALUES ");

QString appendStatement(const QStringList& values)
{
    // Every value is quoted, the integer id too, and the server converts it for the column.
    return appendInsert + valueList(values);
}

QString appendRowsStatement(const QVector<QStringList>& rows)
{
    QString sql = appendInsert;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        // For example two rows give VALUES ( "1", "a", ... ),( "2", "b", ... ).
        sql += valueList(rows.at(i));
    }
    return sql;
}
} // namespace

Table::Definition appendTable()
{
    Table::Definition d;
    // Table converts id as an integer and cuts each string to 255 characters before posting.
    d.fields = {{QStringLiteral("id"), true, 0},
                {QStringLiteral("mnn1"), false, 255},
                {QStringLiteral("mnn2"), false, 255},
                {QStringLiteral("effect"), false, 255},
                {QStringLiteral("Поле4"), false, 255}};
    d.readyStatement = QStringLiteral("select * from `vzaumod` limit 0");
    d.insertStatement = &appendStatement;
    d.insertRowsStatement = &appendRowsStatement;
    d.groupRows = pulledRowsPerInsert;
    d.groupCharacters = pulledCharactersPerInsert;
    // Table::writeGroup() counts rows before and after a refused group to find where the refusal
    // fell; with no count statement it inserts rows one at a time.
    d.countStatement = QStringLiteral("select count(*) from `vzaumod`");
    return d;
}

} // namespace store::vzaumod
