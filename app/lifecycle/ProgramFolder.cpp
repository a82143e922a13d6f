#include "app/lifecycle/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace app
{

QString programFolder(const QString& programFile)
{
    QString folder = QDir::cleanPath(QFileInfo(programFile).absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::toNativeSeparators(folder);
}

QString forwardSlashForm(const QString& folder)
{
    // Only separators become slashes: where the separator is the slash
    // already, a backslash is part of a folder's name and stays.
    return QDir::fromNativeSeparators(folder);
}

} // namespace app
