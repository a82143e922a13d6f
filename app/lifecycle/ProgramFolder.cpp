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
    QString forward = folder;
    forward.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return forward;
}

} // namespace app
