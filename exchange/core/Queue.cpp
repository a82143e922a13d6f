#include "exchange/core/Queue.h"

#include "store/DateLiteral.h"
#include "store/Mail.h"
#include "store/Query.h"

namespace exchange
{

int sendQueue(store::Query& local, store::Query& remote)
{
    local.openSql({store::mail::queueStatement()});
    const int count = local.recordCount();
    for (int i = 0; i < count; ++i) {
        remote.execSql(store::mail::insertLines(store::toDateLiteral(local.field(1)), local.field(2),
                                                local.field(3), local.field(4), local.field(5)));
        local.next();
    }
    local.execSql({store::mail::clearStatement()});
    return count;
}

} // namespace exchange
