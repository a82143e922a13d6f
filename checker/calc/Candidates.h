#pragma once

#include "checker/calc/CandidateRows.h"
#include "checker/calc/RowSource.h"
#include "store/NameIndex.h"

#include "store/VzaumodIndex.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

namespace store
{
class Connection;
}

namespace checker
{

// The fast way: the same statements asked of few rows.
//
// First the candidate rows (CandidateRows): the rows whose mnn1 contains a
// selected name, in the order of a scan, in a temporary table; each pair and
// warning query of a name they hold is asked of them. While the table's
// index is usable and a scan meets the rows in id order they are read
// through the index, otherwise by one scan. They are kept for the next
// calculation while the index says the table is unchanged.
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
    // names: kept between calculations (none: read for this calculation).
    Candidates(store::Connection& connection, int limit, CalculationStatistics& statistics,
               store::TableNames* names);
    ~Candidates() override;

    void prepare(const QStringList& selected) override;
    void pair(store::Query& query, const QString& first, const QString& second) override;
    void warning(store::Query& query, const QString& name) override;

private:
    // Opens the statement over the candidates of the name's part; false when
    // no part holds the name (or no longer, after a failure).
    bool overCandidates(store::Query& query, const QString& key,
                        const std::function<QString(int)>& statement);
    // Opens the statement through the index; false when it cannot be.
    bool throughIndex(store::Query& query, const QString& statement);
    // The hashes of the names matching a name ('%name%' in mnn1 or mnn2, or
    // 'name%' in mnn1); empty with `broad` when there are too many.
    const QList<quint32>* hashes(int kind, const QString& name);

    store::Connection& m_connection;
    int m_limit;
    CalculationStatistics& m_statistics;
    std::unique_ptr<store::TableNames> m_ownNames;
    store::TableNames* m_names;
    CandidateRows m_rows;
    store::vzaumod::index::State m_state;
    // The index can be asked (a scan meets the rows in id order).
    bool m_keyed = false;
    // Names found per kind and name key, null for too many.
    QHash<QString, std::optional<QList<quint32>>> m_found;
};

} // namespace checker
