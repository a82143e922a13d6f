#pragma once

#include <QLocalServer>
#include <QObject>
#include <memory>

namespace app
{

// Keeps a second copy of the program from running beside the first, for one
// user.
//
// The guard lives in the user's own folder (app::userFolder()): a lock file
// and a local socket named after the program file's name, extension
// included, so a copy started under the same file name from another folder
// counts as a second copy while one under another name does not; other
// users' copies do not count. The lock is the system's file lock, which goes
// with the process that holds it: a file left behind or planted there holds
// nothing. Whatever else lies at the lock's path (a folder, a link, a file
// that is not this user's) is replaced by the lock file; what cannot be
// replaced stops the program. The first copy also listens on the socket; a
// second copy asks it there to bring its window forward, then ends without
// touching anything.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: where the lock and the socket lie; empty: there is no guard.
    explicit SingleInstance(const QString& programFileName, const QString& folder = userFolder(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        // This is the only copy (also when the user has no folder of their
        // own for the guard at all).
        OnlyCopy,
        // Another copy holds the lock.
        SecondCopy,
        // The lock could not be made: problem() says why.
        Refused
    };
    Outcome acquire();

    // Why the lock could not be made, in words for the user.
    QString problem() const { return m_problem; }

    // Second copy: asks the running copy to restore or raise its window.
    // Returns whether the running copy was reached.
    bool activateRunningCopy();

    // The lock's and the socket's name for a program file name.
    static QString keyFor(const QString& programFileName);

    // The user's own folder (app::userFolder()); empty when there is none.
    static QString userFolder();

    QString lockPath() const;
    QString socketPath() const;

signals:
    // Another copy asked this one to show itself.
    void activationRequested();

private:
    void listen();
    int openLock();

    QString m_key;
    QString m_folder;
    QString m_problem;
    int m_lock = -1;
    std::unique_ptr<QLocalServer> m_server;
};

// Restores the program's foremost window if it is minimised, otherwise
// brings it to the top.
void bringForward();

} // namespace app
