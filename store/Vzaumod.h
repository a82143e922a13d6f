#pragma once

#include "store/KeyedResult.h"
#include "store/Table.h"

#include <QString>

namespace store
{

// The statements on the interaction table `vzaumod`, each as the one line
// that is sent. Names are put in through the escaping of SqlText.h, so
// whatever the user typed keeps the statement's meaning; in the LIKE
// patterns "%" and "_" inside a name keep acting as wildcards.
namespace vzaumod
{

// Every row, every column: the check query of the holder window.
QString checkStatement();
// The same statement's first row: what the start step's connection check
// reads (the holder window reads the whole result when it shows its grid).
QString checkFirstRowStatement();

// The completion data of the search box: every mnn1, in the order the server
// returns the whole table. "use index ()": a scan of the table itself, as
// for "select *"; without it an index on mnn1 would serve the rows in its own order.
QString completionStatement();

// Rows whose mnn1 contains the text: is the medicine in the table at all.
QString presenceStatement(const QString& text);

// The alias row of the text: mnn1 equal to it and mnn2 "*"; position 4 holds
// the name under which the medicine is held.
QString aliasStatement(const QString& text);

// The pair query: mnn1 contains first and mnn2 contains second.
QString pairStatement(const QString& first, const QString& second);

// The warning query: warning rows whose mnn1 begins with the name.
QString warningStatement(const QString& name);

// The same two statements for a caller that reads only the first row: they
// ask for that row alone, the first one a scan of the whole table finds.
QString firstPairStatement(const QString& first, const QString& second);
QString firstWarningStatement(const QString& name);

// The text a name becomes in the pair and warning statements: two names with
// the same key give the same statements, and so the same rows.
QString nameKey(const QString& name);

// --- Candidate rows of the calculation --------------------------------------
//
// The rows of `vzaumod` whose mnn1 contains any of a set of names, gathered
// by one scan into the temporary table `vzaumod_candidates` of the
// connection, numbered by `seq` in the order the scan returned them. Every
// row that a pair query finds contains the pair's first name in mnn1, and
// every row that a warning query finds begins with the name; so for a name
// of the set the statements below find, among the candidates and ordered by
// `seq`, the very row that the pair and warning queries return first. The
// patterns are those of the pair and warning queries, character for
// character. The table may hold several such gatherings, each its own
// `part`, each numbered on after the one before; a name's statements look at
// the part that gathered it. The table and the session variable that
// describes it (`@vzaumod_candidates`) live as long as the connection's
// session.

// The description of the candidates kept in the session (NULL when there is
// none).
QString candidateStateStatement();
// The row count and the highest id of `vzaumod`. Free on an Aria table; on
// an InnoDB one the query cache answers it while the table is unchanged.
QString tableStateStatement();
// Keeps the description (any text) in the session; returns it as a row.
QString setCandidateStateStatement(const QString& state);
QString clearCandidateStateStatement();

// Replaces the candidate table with part 1: the rows whose mnn1 contains one
// of the names, at most `limit` of them.
QString buildCandidatesStatement(const QStringList& names, int limit);
// Adds such rows of other names as a further part.
QString addCandidatesStatement(const QStringList& names, int part, int limit);
QString candidateCountStatement();
QString dropCandidatesStatement();
// One row: for every name, how many rows of `vzaumod` its pattern matches.
QString nameMatchCountsStatement(const QStringList& names);

// The pair and warning queries over the part of the candidates that holds
// the (first) name: the first row, columns in the positions of
// "select * from `vzaumod`".
QString candidatePairStatement(const QString& first, const QString& second, int part);
QString candidateWarningStatement(const QString& name, int part);

// --- Table browser ----------------------------------------------------------

// The whole table, all columns, in the server's order.
QString browserStatement();

// The same result read a page at a time (store::KeyedResult): the id (the
// primary key) and mnn1 of every row in the order of the whole table, then
// the rows of a page by their ids. "select `id`, `mnn1`" scans the table
// itself as "select *" does ("use index ()": an index holding both columns
// would serve them in its own order; "select `id`" alone is read from the
// primary key, in id order). The same pass counts the groups of the medicine
// count statement from the weights of mnn1 under cp1251_general_ci (one
// weight per letter, trailing blanks compared away), as the server groups
// them; under another collation the medicine count statement is asked.
KeyedResult::Definition browserResult();

// The medicine count: one row per distinct mnn1.
QString medicineCountStatement();

// --- Synchronisation --------------------------------------------------------

// The local interaction watermark: the highest id, NULL for an empty table.
QString watermarkStatement();

// The project's rows above the watermark, given as text (empty for an empty
// local table, which the server compares as 0): how many there are and the
// highest id among them, one row (0 and NULL when there are none).
QString newerCountStatement(const QString& watermark);

// Those rows, above the watermark and up to the highest id counted, in the
// order of their ids: appended in that order, the local table holds every row
// up to its highest id whenever the pull ends; rows the project adds after
// the count (above that id) are left to the next run.
QString newerStatement(const QString& watermark, const QString& highest);

// Pulled rows gathered into one insert (Table::setGathering()): at most this
// many rows, and the rows' values at most this many characters (in UTF-8,
// escaped, a few hundred kilobytes: far below the server's packet limit).
constexpr int pulledRowsPerInsert = 500;
constexpr int pulledCharactersPerInsert = 200000;

// The table object through which pulled rows are appended: id (integer),
// mnn1, mnn2, effect, Поле4 (strings of 255). Posting a row inserts all five;
// gathered rows go in groups of the sizes above.
Table::Definition appendTable();

} // namespace vzaumod
} // namespace store
