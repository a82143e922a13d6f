/*
 * Fills the browser's result together with what is shown beside it: the search values and the
 * number of distinct medicines. openBrowser takes one of three paths. An untouched index whose row
 * count fits an int is read through IndexedRows, and its derived values are cached in
 * BrowserMemory under the index version. Otherwise row keys are sought for the browser's
 * statement, and failing that, all rows are read at once. medicineCount counts distinct weights
 * after trimming trailing blank-weight characters.
 */
#include "views/core/Browser.h"

#include "store/DbFailure.h"
#include "store/IndexedRows.h"
#include "store/NameIndex.h"
#include "store/PagedResult.h"
#include "store/Query.h"
#include "store/RowKeys.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"

#include <climits>

namespace views
{

int medicineCount(const std::vector<QByteArrayView>& weights, char blankWeight, bool nullGroup)
{
    store::DistinctValues::Builder groups;
    for (QByteArrayView weight : weights) {
        // Trailing blanks are trimmed so weights that differ only in padding fall into one group:
        // with ' ' as the blank, "ab  " and "ab" count once.
        while (!weight.isEmpty() && weight.back() == blankWeight)
            weight.chop(1);
        groups.add(weight);
    }
    // A NULL group has no weight, so it is added on top.
    return groups.size() + (nullGroup ? 1 : 0);
}

int countMedicines(store::Query& countQuery)
{
    countQuery.openSql({store::vzaumod::medicineCountStatement()});
    return countQuery.recordCount();
}

BrowserContent openBrowser(store::Connection& connection, store::TableNames& names,
                           store::PagedResult& result, BrowserMemory& memory)
{
    namespace index = store::vzaumod::index;
    // Closed first, so followers see no stale rows, also when a later step throws.
    result.close();
    BrowserContent content;

    const index::State state = index::read(connection);
    // The bound is needed because the row count is cast to int for firstRows below.
    if (state.pristine && state.rows <= INT_MAX) {
        auto rows = store::IndexedRows::open(connection, state.rows);
        // Names and counts are rebuilt only when the index version differs from the remembered
        // one; otherwise the cached values are reused.
        if (memory.version != state.version) {
            memory = BrowserMemory();
            names.mnn1.refresh(connection, state);
            memory.searchValues = names.mnn1.firstRows(int(state.rows));
            std::vector<QByteArrayView> weights;
            for (int i = 0; i < names.mnn1.size(); ++i) {
                const qint64 first = names.mnn1.firstRow(i);
                // Only names whose first row lies inside the table are counted.
                if (first >= 0 && first < state.rows)
                    weights.push_back(names.mnn1.weights(i));
            }
            // mnn1 is never NULL in an indexed table.
            memory.medicines = medicineCount(weights, names.mnn1.blankWeight(), false);
            memory.version = state.version;
        }
        content.searchValues = memory.searchValues;
        content.medicines = memory.medicines;
        const QStringList fields = rows->fieldNames();
        result.open(fields, std::move(rows));
        return content;
    }

    // The cache is dropped, so a later indexed opening rebuilds it.
    memory = BrowserMemory();
    const store::RowKeys::Definition definition = store::vzaumod::browserResult();
    if (auto keys = store::RowKeys::find(connection, definition)) {
        content.searchValues = keys->takeSearchValues();
        // Without weights, content.medicines is not set here.
        if (keys->weighted()) {
            const std::vector<QByteArrayView> weights(keys->weights().begin(), keys->weights().end());
            content.medicines = medicineCount(weights, keys->blankWeight(), keys->hasNull());
        }
        const QStringList fields = keys->fieldNames();
        result.open(fields, std::move(keys));
    } else {
        auto whole = store::WholeRows::read(connection, definition.wholeStatement);
        const int searched = store::Result::fieldPosition(whole->fieldNames(), definition.searchField);
        // When the search field is missing, each row gets one empty search value.
        content.searchValues = store::DistinctValues::of(
            searched >= 0 ? whole->columnValues(searched) : QStringList(whole->rowCount(), QString()));
        const QStringList fields = whole->fieldNames();
        result.open(fields, std::move(whole));
    }
    return content;
}

} // namespace views
