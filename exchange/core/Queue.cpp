#include "exchange/core/Queue.h"

#include "exchange/core/Statement.h"
#include "store/DateLiteral.h"
#include "store/Exchange.h"
#include "store/Query.h"

namespace exchange
{

int sendQueue(store::Query& local, store::Query& remote)
{
    openStatement(local, {store::mail::queueRead()});
    const int count = local.recordCount();
    for (int i = 0; i < count; ++i) {
        execStatement(remote, store::mail::insertLines(store::toDateLiteral(local.field(1)), local.field(2),
                                                       local.field(3), local.field(4), local.field(5)));
        local.next();
    }
    execStatement(local, {store::mail::clearQueue()});
    return count;
}

} // namespace exchange
