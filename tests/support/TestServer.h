#pragma once

#include "store/Settings.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A throwaway MariaDB server for one test suite: its own temporary data
// folder, a free port on 127.0.0.1 (never 3317) and a socket in a folder of
// the user's alone, the database adverse_l with the program's schema.
// Stopped and removed when the object goes.
class TestServer
{
public:
    // Test: small fixed sizes. Shipped: in addition, every tuning option of
    // the program's own option file (app/dist/my.cnf: engines, caches, sizes),
    // so that the server behaves and performs as the shipped one does.
    enum class Tuning { Test, Shipped };

    // serverOptions: further lines of the server's [mysqld] group, after all
    // others, for a server set up differently from the program's own (a
    // sql_mode, say).
    explicit TestServer(Tuning tuning = Tuning::Test, const QStringList& serverOptions = {});
    // A server whose folder is kept (for the benchmarks' large tables): the
    // folder is made as above when it holds no data folder yet, and its data
    // folder is used as it is otherwise. Nothing is removed at the end.
    static std::unique_ptr<TestServer> kept(Tuning tuning, const QString& folder);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Empty when the server is up; otherwise why it is not.
    QString error() const { return m_error; }
    bool isUp() const { return m_error.isEmpty(); }

    int port() const { return m_port; }
    qint64 pid() const;
    // The server's data folder.
    QString dataDir() const { return m_serverDir + QStringLiteral("/data"); }
    // Connection settings for the database adverse_l as root, over TCP.
    store::ConnectionSettings settings() const;
    // The server's Unix socket, in a folder of this user's alone.
    QString socket() const;
    // The settings of the program's local connection for this server as
    // the program's own: through its socket, once the server there is
    // proved to be this user's, working out of dataDir().
    store::ConnectionSettings ownSettings() const;

    // Runs SQL through the command-line client (several statements allowed).
    // Returns the client's error text, empty on success.
    QString run(const QString& sql, const QString& database = QStringLiteral("adverse_l")) const;
    QString runFile(const QString& path, const QString& database = QStringLiteral("adverse_l")) const;
    // Empties vzaumod, info and mail.
    void clearTables() const;
    // Stops the server now (as if it had gone away).
    void stop();
    // Kills the server process at once (SIGKILL), as a crash would.
    void kill();
    // Starts the server again on the same data folder after stop() or kill();
    // returns why it did not come up, empty on success.
    QString restart();

    // The [mysqld] options of the shipped option file that tune the server
    // (everything but network, identity, file and folder options).
    static QStringList shippedTuning();

    static int freePort();
    // The TCP ports (IPv4 and IPv6) a process listens on.
    static QList<int> listeningPorts(qint64 pid);
    // Whether the process still holds what it opened: its main thread may
    // have ended already (a zombie) while its other threads, which share its
    // files (a server's sockets among them), are still on their way out.
    static bool processRuns(qint64 pid);
    // Whether a server accepts connections on 127.0.0.1:port.
    static bool portAnswers(int port);
    // Waits until nothing accepts connections on the port any more.
    static bool waitPortClosed(int port, int ms);
    static QString sourceDir() { return QStringLiteral(SELVARIN_SOURCE_DIR); }
    // The build's program folder: the program, its launchers and option file.
    // Its data folder is whatever the last run left there (news read, rows
    // pulled): a test that starts from the sample database makes its own.
    static QString distDir() { return QStringLiteral(SELVARIN_DIST_DIR); }
    // Makes a fresh sample data folder, programFolder/data, as the build
    // does (db/make-data.sh); returns why it failed, empty on success.
    static QString makeSampleData(const QString& programFolder);

private:
    struct Kept {
    };
    TestServer(Tuning tuning, const QString& folder, Kept);
    // One attempt to create a data folder in dir and start a server on it;
    // returns why it failed, empty on success.
    QString start(const QString& dir);
    // Writes the option file of a server in dir, on a free port.
    QString configure(const QString& dir);
    // Starts mariadbd on the data folder in dir and waits until it answers.
    QString launch(const QString& dir);
    QString client(const QStringList& args, const QByteArray& input) const;

    QTemporaryDir m_dir;
    Tuning m_tuning = Tuning::Test;
    QStringList m_serverOptions;
    QString m_serverDir;
    int m_port = 0;
    std::unique_ptr<QProcess> m_server;
    QString m_error;
};

// Fails the calling test function when the suite's server is not up.
#define REQUIRE_SERVER(server)                                                                               \
    do {                                                                                                     \
        if (!(server).isUp())                                                                                \
            QFAIL(qPrintable(QStringLiteral("test server is not up: ") + (server).error()));                 \
    } while (0)
