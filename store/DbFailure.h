#pragma once

#include "store/Failure.h"

namespace store
{

// A failure of the database layer, carrying the layer's own message and,
// where the server or the client library gave one, its error number as text.
class DbFailure : public Failure
{
public:
    explicit DbFailure(const QString& message, QString nativeCode = QString())
        : Failure(message), m_nativeCode(std::move(nativeCode))
    {
    }
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_nativeCode;
};

} // namespace store
