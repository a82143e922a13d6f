#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>

namespace exchange
{

// The logging category selvarin.exchange, one of the program's four (all of them
// listed in docs/development.md, "Logging").
//
// The messages of the database layer that the exchange catches: the user
// sees the exchange's own boxes, the log keeps what really went wrong.
Q_DECLARE_LOGGING_CATEGORY(lcExchange)

// The message an exception carries: a store::Failure's text, or what().
QString failureText(const std::exception& e);

} // namespace exchange
