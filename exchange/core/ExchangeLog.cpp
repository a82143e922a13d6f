/*
 * Defines the exchange's logging category, and turns a caught exception into text for the log,
 * preferring a store::Failure's own message over what().
 */
#include "exchange/core/ExchangeLog.h"

#include "store/Failure.h"

namespace exchange
{

Q_LOGGING_CATEGORY(lcExchange, "selvarin.exchange")

QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const store::Failure*>(&e))
        return failure->message();
    return QString::fromUtf8(e.what());
}

} // namespace exchange
