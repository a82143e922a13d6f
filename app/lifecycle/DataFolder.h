#pragma once

#include <QString>

namespace app
{

// The server's data folder of a program folder: "<folder>data" (no trailing
// separator), as line 75 of the option file names it.
QString dataFolderOf(const QString& folder);

// The server's error log in a data folder, as the option file names it
// (log-error=mysqld.err, relative to the data folder).
QString errorLogOf(const QString& dataFolder);

// Whether a server runs on the data folder: a server started by the
// folder's launcher holds the folder's lock (mysqld-max.lock) until its
// process has ended, and the pid file (mysqld.pid) of a server started
// otherwise names a live server process that works in the folder. The same
// tests as the launcher's.
bool folderServerRuns(const QString& dataFolder);

} // namespace app
