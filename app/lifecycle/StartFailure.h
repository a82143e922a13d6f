#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace app
{

// Why the private server could not be reached at start-up, in words for the
// physician: the texts shown below the fixed database failure message. The
// folders named are the data folder of the program folder.
namespace cause
{
QString noSpace(const QString& dataFolder);
QString readOnly(const QString& dataFolder);
QString noAccess(const QString& dataFolder);
QString missingFolder(const QString& dataFolder);
QString damagedFolder(const QString& dataFolder);
QString folderStillInUse(const QString& dataFolder);
// The user has no folder of their own that nobody else may enter, where the
// server's socket could lie.
QString noUserFolder();
// Something else than the program folder's server listens on its socket.
QString socketTaken(const QString& socket);
// The server at the socket cannot be proved to be this user's server of
// this program folder.
QString notOwnServer(const QString& socket);
// The start command could not be run at all.
QString launchFailed(const QString& program, const QString& systemError);
} // namespace cause

// A start needs this much free space on the data folder's disk: the server
// writes its temporary tablespace of 12 MiB at every start.
inline constexpr qint64 startFreeBytes = 16 * 1024 * 1024;

// The size of the error log before the start command: what the start writes
// to the log comes after it. 0 when there is no log yet.
qint64 errorLogSize(const QString& path);

// What was written to the log from offset on: the lines of one start. A log
// that has become shorter than offset was begun anew and is read from its
// start. At most the last 256 KiB are read.
QByteArray errorLogSince(const QString& path, qint64 offset);

// Whether the lines of one start tell that no server will come up: the
// server gave up ("Aborting") or its launcher started none.
bool startAbandoned(const QByteArray& logSinceStart);

// The cause named by the error lines of one start (the server's and its
// launcher's); empty when they name none. Where several causes show, the one
// that brings the others along wins: a full disk first.
QString causeFromLog(const QByteArray& lines, const QString& dataFolder, const QString& socket);

// What the data folder itself tells: missing, not open to this user, or on a
// disk that cannot be written. The server cannot write its log then.
QString causeFromFolder(const QString& dataFolder);

// A full disk: less than startFreeBytes free where the data folder lies. On a
// disk that is full to the last byte the server cannot write its log either.
QString causeFromFreeSpace(const QString& dataFolder);

// The cause of a failed start: the folder's state first where it makes the
// start impossible, then the log's lines of this start, then a disk too full
// for a start; empty when none of them tells.
QString startFailureCause(const QString& dataFolder, const QByteArray& logSinceStart, const QString& socket);

} // namespace app
