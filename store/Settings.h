#pragma once

#include <QString>

namespace store
{

// Everything the program needs to reach a database server. The program keeps
// its settings in code; there is no configuration file.
struct ConnectionSettings {
    QString host; // "localhost" is reached over TCP, never through a Unix socket
    int port = 0; // 0: the client library's default port
    // A Unix socket to reach the server through instead of host and port.
    QString socket;
    QString database;
    QString user;
    QString password;
    // Seconds the client library waits to connect and for each read or write
    // (0: the library's own default, which for reads and writes is none).
    int connectTimeout = 10;
    int readTimeout = 0;
    int writeTimeout = 0;
    // The program's own server on this machine (the local connection). It
    // is reached only through its socket, and only once the server there is
    // proved to be this user's server working out of serverFolder (see
    // store/OwnServer.h); nothing is sent to any other. A failure on it is
    // checked against the free space left beside the server's data folder,
    // and when the server stopped during the run the connection may bring it
    // back (Connection::setRevival()).
    bool ownServer = false;
    QString serverFolder;
};

// The fixed values of the private local server. It listens on no network
// port: its socket lies in the user's own folder, named after its data
// folder, and the program's start step fills both in (localSettings()).
namespace local
{
inline constexpr const char* database = "adverse_l";
inline constexpr const char* user = "root";
inline constexpr const char* host = "localhost";
// With less free space than this beside its data folder the server cannot be
// expected to write, nor to start again (its temporary tablespace alone
// takes 12 MiB): a failure then is put down to the full disk.
inline constexpr qint64 lowDiskSpace = qint64(32) * 1024 * 1024;
// How long a server started again during the run is given to answer.
inline constexpr int reviveWaitMs = 15000;
} // namespace local

// The local connection ZConnection1: the program's own server through its
// socket, adverse_l, root without password. Without a socket and a data
// folder (before the start step has named them) it reaches no server.
ConnectionSettings localSettings(const QString& socket = QString(), const QString& dataFolder = QString());

// The remote connection ZConnection2 to the project's server. Its host and
// port come from the build; tests hand their own servers' settings to what
// they build instead. A silent network must not freeze the program:
// connecting gives up after 15 s, each read or write after 60 s, and the
// command that waited fails.
ConnectionSettings remoteSettings();

// The host name handed to the client library: "localhost" would make it use
// the Unix socket and ignore the port, so it becomes the loopback address.
QString tcpHost(const QString& host);

// --- Online exchange --------------------------------------------------------

// The project's web site, named in the new-version message.
QString projectSite();
// The developers' contact address, named in the failure messages.
QString contactAddress();

} // namespace store
