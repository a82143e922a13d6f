#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A second Unix account of this computer, as another physician or anybody
// else who uses it: made for the length of a test when the test runs as root,
// and removed again afterwards (with the files it owns that the test names
// to it). Without root there is none, and skipReason() says why.
class OtherUser
{
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool isValid() const { return m_uid != uid_t(-1); }
    QString skipReason() const { return m_skipReason; }
    QString name() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs a program as this user (its output read as UTF-8), with the
    // given variables added to the environment. A program that does not end
    // within ms is killed and counts as failed (-1).
    Run run(const QString& program, const QStringList& arguments, const QStringList& environment = {},
            int ms = 60000) const;
    // Starts a program as this user; it runs until the QProcess goes.
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               const QStringList& environment = {}) const;

    // Makes a folder of this user's in the temporary folder: mode 700, or
    // 755 when others may look in. Empty on failure.
    QString makeFolder(const QString& name, bool open = false);
    // Hands a file or folder, and all in it, to this user.
    bool own(const QString& path) const;

private:
    QString m_name;
    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);
    QString m_skipReason;
    QStringList m_folders;
};

// A MariaDB server of the other account, as another user of the computer
// may run one: in a folder of theirs, on a copy of the program folder's
// sample data folder reached through a link (data -> sample) that they may
// point elsewhere, with its socket in their folder, a TCP port on 127.0.0.1
// where one is given, and every login and statement in its general log.
class ForeignServer
{
public:
    explicit ForeignServer(OtherUser& user, int port = 0);
    ~ForeignServer();
    ForeignServer(const ForeignServer&) = delete;
    ForeignServer& operator=(const ForeignServer&) = delete;

    // Empty when the server is up; otherwise why it is not.
    QString error;
    QString folder;
    QString socket;
    // The data folder it was started on: a link.
    QString dataLink() const { return folder + QStringLiteral("/data"); }
    // Points the link at another folder, as its owner may.
    bool pointDataAt(const QString& path) const;
    // Runs statements as root through its socket; returns the output.
    QString run(const QString& sql) const;
    // The logins and statements it was sent, from its general log.
    int statements() const;
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    OtherUser& m_user;
    QProcess m_process;
};

// Skips the calling test function when there is no second account.
#define REQUIRE_OTHER_USER(user)                                                                             \
    do {                                                                                                     \
        if (!(user).isValid())                                                                               \
            QSKIP(qPrintable((user).skipReason()));                                                          \
    } while (0)
