#pragma once

#include <QString>
#include <stdexcept>

namespace store
{

// A failure that ends a command and reaches the standard error box: the
// database layer's, the option file's. It carries the text shown.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace store
