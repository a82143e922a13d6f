#pragma once

#include <QString>

namespace app
{

// The folder of the program file: absolute, in native form, ending in the
// separator. The real program passes QCoreApplication::applicationFilePath();
// a relative name is taken relative to the current folder.
// "/opt/selvarin/selvarin" -> "/opt/selvarin/", "/selvarin" -> "/".
QString programFolder(const QString& programFile);

// The folder with every separator written as a slash, as written into the
// server's option file: "C:\Apps\Med\" -> "C:/Apps/Med/" on Windows. Here
// the separator is the slash, and a backslash is a character of a name.
QString forwardSlashForm(const QString& folder);

} // namespace app
