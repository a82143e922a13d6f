#pragma once

#include <QString>

namespace store
{

// Whether a failure of the database layer comes from a full disk: the server
// says so (a table it cannot extend, error 28 "No space left on device"), or
// the connection to the program's own server broke or cannot be opened (a
// server that runs out of space while writing a large row stops at once)
// while the disk beside its data folder has almost no space left.
// nativeCode: the server's or client library's error number as text;
// freeBytes: the free space beside the data folder, -1 when unknown.
bool diskFull(const QString& nativeCode, const QString& message, qint64 freeBytes);

// What the user is told then: what happened, where, and what to do. The
// database layer's own message (English) goes to the log, not to the user.
QString diskFullMessage(const QString& dataFolder);

// The space left for the user on the file system of the folder, in bytes;
// -1 when it cannot be read.
qint64 freeSpace(const QString& folder);

} // namespace store
