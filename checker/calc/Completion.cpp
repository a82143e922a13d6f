/*
 * Builds the search box's completion data from the index's mnn1 names while the index knows every
 * row's position, otherwise from a stream over the whole table.
 */
#include "checker/calc/Completion.h"

#include "checker/calc/CalcLog.h"
#include "store/DbFailure.h"
#include "store/NameIndex.h"
#include "store/RowStream.h"
#include "store/Vzaumod.h"
#include "store/VzaumodIndex.h"

#include <climits>

namespace checker
{

store::DistinctValues completionData(store::Connection& connection, store::TableNames& names)
{
    namespace index = store::vzaumod::index;
    try {
        const index::State state = index::read(connection);
        // firstRows takes an int, so a row count above INT_MAX falls back to the table.
        if (state.pristine && state.rows <= INT_MAX) {
            names.mnn1.refresh(connection, state);
            return names.mnn1.firstRows(int(state.rows));
        }
    } catch (const store::DbFailure& e) {
        qCInfo(lcCalc).noquote() << "the index of the interaction table cannot be read, the completion data "
                                    "are read from the table:"
                                 << e.message();
    }
    // A failed index read has been logged, and here a failure propagates as DbFailure.
    return store::RowStream::distinctValues(connection, store::vzaumod::completionStatement());
}

} // namespace checker
