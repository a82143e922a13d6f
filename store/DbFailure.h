#pragma once

#include "store/Failure.h"

namespace store
{

// A failure of the database layer, carrying the layer's own message and,
// where the server or the client library gave one, its error number as text.
// A failure of the program's own server for want of disk space carries the
// message the user is given instead (store::diskFullMessage()) and says so.
class DbFailure : public Failure
{
public:
    explicit DbFailure(const QString& message, QString nativeCode = QString(), bool diskFull = false)
        : Failure(message), m_nativeCode(std::move(nativeCode)), m_diskFull(diskFull)
    {
    }
    QString nativeCode() const { return m_nativeCode; }
    bool diskFull() const { return m_diskFull; }

private:
    QString m_nativeCode;
    bool m_diskFull = false;
};

} // namespace store
