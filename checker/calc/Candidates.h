#pragma once

#include "checker/calc/CandidateRows.h"
#include "checker/calc/RowSource.h"
#include "store/NameIndex.h"
#include "store/VzaumodIndex.h"

#include <QHash>
#include <QVector>
#include <memory>
#include <optional>

namespace checker
{

// The fast way: the same statements asked of few rows.
//
// First the candidate rows (CandidateRows): the rows whose mnn1 contains a
// selected name, in the order of a scan, in a temporary table; the pair and
// warning queries of a name they hold are answered from them, all of one
// first name by one statement (store::vzaumod::candidateRowsStatement: the
// name's candidate rows in order, with the rows each of its queries would
// take marked). While the table's index is usable and a scan meets the rows
// in id order the candidates are read through the index, otherwise by one
// scan. They are kept for the next calculation while the index says the
// table is unchanged.
//
// A name whose rows the candidates do not hold (it matches too many rows, or
// it was appended at the end and needs only its warning) is asked through
// the index where it can be: a pair through the hashes of the second name's
// mnn2 (or of the first name's mnn1), a warning through the names its mnn1
// may begin with; otherwise of the whole table, for its first row only.
//
// A statement over the candidates that fails gathers them anew once; one
// through the index that fails leaves the index alone for the rest of the
// calculation; what fails then is asked of the whole table, so a failure
// ends the calculation at the same statement and with the same message as
// WholeTable.
class Candidates : public RowSource
{
public:
    // pairQuery, warningQuery: where the statements asked through the index
    // or of the whole table run; names: kept between calculations (none:
    // read for this calculation).
    Candidates(store::Query& pairQuery, store::Query& warningQuery, int limit,
               CalculationStatistics& statistics, store::TableNames* names);
    ~Candidates() override;

    void prepare(const QStringList& selected) override;
    PairRow pair(const QString& first, const QString& second) override;
    std::optional<QString> warning(const QString& name) override;

private:
    // The candidate rows of a first name with their marks: mnn1, mnn2,
    // effect, the warning's mark, then a mark per selected name.
    struct Batch {
        int fields = 0;
        QVector<QString> cells;
    };
    // The name's batch; none when no part holds the name (or no longer,
    // after a failure).
    const Batch* batch(const QString& name);
    // The first row of a batch marked in a column; -1 for none.
    static int firstMarked(const Batch& batch, int column);
    // Opens the statement through the index; false when it cannot be.
    bool throughIndex(store::Query& query, const QString& statement);
    // The hashes of the names matching a name ('%name%' in mnn1 or mnn2, or
    // 'name%' in mnn1); none when there are too many.
    const QList<quint32>* hashes(int kind, const QString& name);

    store::Query& m_pairQuery;
    store::Query& m_warningQuery;
    int m_limit;
    CalculationStatistics& m_statistics;
    std::unique_ptr<store::TableNames> m_ownNames;
    store::TableNames* m_names;
    CandidateRows m_rows;
    store::vzaumod::index::State m_state;
    // The index can be asked (a scan meets the rows in id order).
    bool m_keyed = false;
    // The selected names, each key once, and the mark column of each key.
    QStringList m_seconds;
    QHash<QString, int> m_column;
    QHash<QString, Batch> m_batches;
    // Names found per kind and name key, none for too many.
    QHash<QString, std::optional<QList<quint32>>> m_found;
};

} // namespace checker
