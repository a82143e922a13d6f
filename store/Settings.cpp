/*
 * Builds connection settings for the program's local and remote servers and maps host names for
 * TCP. The local settings take their values from the constants in local and are marked as the
 * program's own server working out of the given data folder.
 */
#include "store/Settings.h"

namespace store
{

ConnectionSettings localSettings(const QString& socket, const QString& dataFolder)
{
    ConnectionSettings s;
    s.host = QString::fromLatin1(local::host);
    s.socket = socket;
    s.database = QString::fromLatin1(local::database);
    s.user = QString::fromLatin1(local::user);
    s.ownServer = true;
    s.serverFolder = dataFolder;
    return s;
}

ConnectionSettings remoteSettings()
{
    ConnectionSettings s;
    s.host = QStringLiteral(SELVARIN_REMOTE_HOST);
    s.port = SELVARIN_REMOTE_PORT;
    s.database = QStringLiteral("kestrum_adverse");
    s.user = QStringLiteral("kestrum_quellmar");
    s.password = QStringLiteral("8094");
    s.connectTimeout = 15;
    s.readTimeout = 60;
    s.writeTimeout = 60;
    return s;
}

QString tcpHost(const QString& host)
{
    // An empty host counts as localhost, and the comparison ignores case, so "LocalHost" also
    // becomes 127.0.0.1. Any other name passes unchanged.
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("127.0.0.1");
    return host;
}

// --- Online exchange --------------------------------------------------------

QString projectSite()
{
    return QStringLiteral("https://selvarin.example.org/");
}

QString contactAddress()
{
    return QStringLiteral("support@selvarin.example.org");
}

} // namespace store
