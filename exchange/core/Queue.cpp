#include "exchange/core/Queue.h"

#include "store/DateLiteral.h"
#include "store/Mail.h"
#include "store/Query.h"
#include "store/Transaction.h"

namespace exchange
{

int sendQueue(store::Query& local, store::Query& remote)
{
    local.openSql({store::mail::queueStatement()});
    const int count = local.recordCount();
    if (count > 0) {
        // The rows arrive together or not at all. A send that fails, or that
        // the program gave up waiting for (a server that stalled beyond the
        // read timeout), leaves nothing behind on the project's server, even
        // when the server goes on later: the connection is gone by then, and
        // the server undoes what it had not committed. So the next send adds
        // each message once; only a stall of the commit itself can still
        // leave a message there twice.
        store::Transaction together(remote.connection());
        for (int i = 0; i < count; ++i) {
            remote.execSql(store::mail::insertLines(store::toDateLiteral(local.field(1)), local.field(2),
                                                    local.field(3), local.field(4), local.field(5)));
            local.next();
        }
        together.commit();
    }
    local.execSql({store::mail::clearStatement()});
    return count;
}

} // namespace exchange
