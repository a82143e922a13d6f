#pragma once

#include <QString>

namespace store
{

// How the local connection makes sure that the server it talks to is the
// program's own: the server of this user, working out of the program
// folder's data folder. Its server listens on a Unix socket in a folder that
// nobody else may enter, and on no network port, so no other account can
// reach it, and nobody but this user can put a socket of their own there.

// The native code of a failure to prove the server the program's own.
inline constexpr const char* notOwnServerCode = "selvarin-not-own";

// A folder (not a link to one) that belongs to this user and that nobody
// else may enter.
bool privateFolder(const QString& path);

// Whether two paths name one existing folder (the same file on the same
// device), however they are spelt: through links, with or without a
// trailing separator. A folder that cannot be looked at is no match.
bool sameFolder(const QString& first, const QString& second);

// Before anything is sent: why the socket cannot be the program's own
// server's, empty when it can. It must be a socket of this user in a
// private folder. A socket that does not exist yet is no reason here:
// nothing answers there, and connecting says so.
QString socketProblem(const QString& socket);

// The server process at the other end of a connected Unix socket: why it is
// not the program's own server (another user's, or one that works out of
// another folder than dataFolder), empty when it is. pid receives its
// process id when it can be read.
QString peerProblem(int socketDescriptor, const QString& dataFolder, qint64* pid = nullptr);

// Connects to the socket without a word of the database protocol and looks
// at the process that listens there (peerProblem()). Returns why it is not
// the program's own server, empty when it is; a socket nobody listens on
// gives an empty answer with *listening false.
QString listenerProblem(const QString& socket, const QString& dataFolder, bool* listening,
                        qint64* pid = nullptr);

} // namespace store
