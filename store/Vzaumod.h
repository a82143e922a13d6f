#pragma once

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

// Every row, every column: the check query of the start step.
QString checkStatement();

// The completion data of the search box: every mnn1, in the server's order.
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

// --- Synchronisation --------------------------------------------------------

// The local interaction watermark: the highest id, NULL for an empty table.
QString watermarkStatement();

// The project's rows above the watermark, given as text (empty for an empty
// local table, which the server compares as 0).
QString newerStatement(const QString& watermark);

// The table object through which pulled rows are appended: id (integer),
// mnn1, mnn2, effect, Поле4 (strings of 255). Posting a row inserts all five.
Table::Definition appendTable();

} // namespace vzaumod
} // namespace store
