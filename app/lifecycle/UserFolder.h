#pragma once

#include <QString>
#include <QStringList>

namespace app
{

// The folders of the user's own that nobody else may enter, where the
// program keeps what lives only while it runs: the single-instance guard and
// the socket of its database server. First the user's runtime folder
// (XDG_RUNTIME_DIR, or the per-user folder Qt falls back to), then a folder
// of the program's in the user's cache folder, made when needed; each only
// when it is a folder (not a link) of this user that nobody else may enter.
QStringList userFolders();

// The first of userFolders(); empty when there is none.
QString userFolder();

// The longest path a Unix socket may have.
inline constexpr int socketPathLimit = 107;

// The socket the private database server of a data folder listens on, its
// only way in: "selvarin-<hash>.sock" in the first of the folders where the
// path fits a socket, the hash made of the data folder's full path, so that
// every program folder of the user has a socket of its own. Empty when the
// user has no such folder.
QString serverSocket(const QString& dataFolder, const QStringList& folders = userFolders());

} // namespace app
