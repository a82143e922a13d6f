#pragma once

#include "store/Settings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct st_mysql;

namespace store
{

// Keeps the program from waiting with its own server for disk space.
//
// A write that finds the disk full does not fail on an Aria table (the
// interaction table, its log, its pages flushed from the page cache): the
// server waits, trying again every minute, until someone frees space, and
// every statement that needs the table waits behind it. The program, whose
// only thread waits for its statement, would stand still as long. Ending the
// server's statement does harm (measured on MariaDB 10.11: killed while it
// waits, it leaves the table's bitmap corrupt, and once its log write was
// refused every Aria table of the server refuses writes until the server is
// started again). So the server is left to wait: it finishes the statement
// once space is freed, and whatever it had begun is then written whole. The
// program alone stops waiting: while a statement runs, a thread of this
// object looks at the server now and then through a connection of its own,
// and when the statement has run a while and the server waits for space (the
// statement itself or one it waits for), or the disk beside the data folder
// is full, the thread shuts the connection's socket. The statement then
// fails at once in the program (the connection is opened anew for the next
// one), and end() says why. The thread does nothing else.
class SpaceWatch
{
public:
    using Clock = std::chrono::steady_clock;
    // How long a statement runs before the watch first looks at the server,
    // and how often it looks again.
    static constexpr std::chrono::milliseconds firstLook{1000};
    static constexpr std::chrono::milliseconds lookAgain{500};
    // Less free space than this beside the data folder counts as a full disk.
    static constexpr qint64 fullBelow = 1024 * 1024;

    // settings: the account the watch uses on the server; it reaches the
    // server where the watched connection does (host and port, or socket).
    explicit SpaceWatch(ConnectionSettings settings);
    ~SpaceWatch();
    SpaceWatch(const SpaceWatch&) = delete;
    SpaceWatch& operator=(const SpaceWatch&) = delete;

    // A statement starts on the connection whose client handle this is; the
    // server works out of dataFolder.
    void begin(st_mysql* connection, const QString& dataFolder);
    // It has ended. Returns whether the watch stopped waiting for it for want
    // of disk space.
    bool end();

private:
    void run();
    // Through the program's socket the server must be proved the program's
    // own (store/OwnServer.h) before it is asked anything.
    bool serverWaitsForSpace(const QByteArray& host, unsigned int port, const QByteArray& unixSocket,
                             const QString& dataFolder);
    void closeClient();

    ConnectionSettings m_settings;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_stopping = false;
    // The statement watched, while one runs: its connection's socket (a
    // copy of the descriptor, which no other file can take over meanwhile)
    // and the server's data folder.
    bool m_running = false;
    int m_socket = -1;
    QString m_dataFolder;
    // Where the watched connection reached the server.
    QByteArray m_host;
    unsigned int m_port = 0;
    QByteArray m_unixSocket;
    quint64 m_statement = 0;
    Clock::time_point m_lookAt;
    bool m_abandoned = false;
    // The watch's own connection, open while a long statement runs (used by
    // the thread alone).
    st_mysql* m_client = nullptr;
};

} // namespace store
