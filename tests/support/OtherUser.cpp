/*
 * Makes a throwaway system account as root, runs programs under it, gives it folders and starts a
 * MariaDB server as that account. OtherUser's constructor makes the account and records its uid
 * and gid, or a reason to skip; start() and run() launch processes as it, and makeFolder() records
 * folders for removal. Its destructor kills every process the account owns, removes its folders
 * and then deletes the account. ForeignServer holds a reference to its OtherUser: it copies the
 * sample data into a folder of the user's, starts mariadbd as that user, waits for a ping and
 * stops the server when destroyed.
 */
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Accounts are added and removed under a lock of the system's account
// files, which suites running side by side may hold a moment; an account is
// removed only once no process runs under it (a server of the account's may
// still be on its way out).
bool runAccountTool(const QString& tool, const QStringList& arguments, QString* output)
{
    // Up to 100 attempts, 100 to 199 ms apart, so roughly 10 to 20 seconds of waiting on top of
    // the runs themselves.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, arguments);
        // A tool that takes more than 30 s is killed and counts as a failure, with no retry.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            *output = tool + QStringLiteral(" did not end");
            return false;
        }
        *output = QString::fromUtf8(p.readAll()).trimmed();
        // Only a normal exit with code 0 counts as success.
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        // 10: cannot lock the account files (useradd, userdel); 8: the
        // account is in use by a process (userdel).
        if (p.exitCode() != 10 && p.exitCode() != 8 && !output->contains(QLatin1String("lock")))
            return false;
        // The random part of the pause keeps suites that retry together from colliding again and
        // again.
        QThread::msleep(100 + QRandomGenerator::global()->bounded(100));
    }
    // After the last attempt, output holds the message of the final run.
    return false;
}
} // namespace

OtherUser::OtherUser()
{
    // Without root, m_name stays empty, so the destructor does nothing.
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("needs root: makes a second Unix account to act as another user");
        return;
    }
    // A random 24-bit number written as six hex digits: 0xabc gives "000abc".
    m_name = QStringLiteral("selvarin-t%1")
                 .arg(QRandomGenerator::global()->bounded(0x1000000), 6, 16, QLatin1Char('0'));
    QString output;
    // A system account with no home, no login shell and a group of its own name.
    if (!runAccountTool(QStringLiteral("useradd"),
                        {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                         QStringLiteral("--home-dir"), QStringLiteral("/nonexistent"),
                         QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                         QStringLiteral("--user-group"), m_name},
                        &output)) {
        m_skipReason = QStringLiteral("cannot make a second Unix account: ") + output;
        return;
    }
    // The account is looked up again to learn its uid and gid.
    const passwd* pw = ::getpwnam(QFile::encodeName(m_name).constData());
    if (!pw) {
        m_skipReason = QStringLiteral("the account %1 was made but cannot be found").arg(m_name);
        return;
    }
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
}

OtherUser::~OtherUser()
{
    // Nothing is done when no account was made.
    if (m_name.isEmpty() || m_skipReason.contains(QLatin1String("cannot make")))
        return;
    // Whatever the test started as this account and left running ends now.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        struct stat status {
        };
        if (number && m_uid != uid_t(-1) &&
            ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &status) == 0 &&
            status.st_uid == m_uid)
            ::kill(pid, SIGKILL);
    }
    // Folders are removed once their owner's processes are dead and before the account itself
    // goes.
    for (const QString& folder : std::as_const(m_folders))
        QDir(folder).removeRecursively();
    QString output;
    // userdel is retried while the account's processes are still on their way out (exit code 8).
    if (!runAccountTool(QStringLiteral("userdel"), {m_name}, &output))
        qWarning("the account %s could not be removed: %s", qPrintable(m_name), qPrintable(output));
}

OtherUser::Run OtherUser::run(const QString& program, const QStringList& arguments,
                              const QStringList& environment, int ms) const
{
    // After a timeout or crash, exitCode keeps Run's default, yet whatever output there was is
    // still read.
    Run result;
    QProcess p;
    start(p, program, arguments, environment);
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        result.exitCode = p.exitCode();
    }
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return result;
}

void OtherUser::start(QProcess& process, const QString& program, const QStringList& arguments,
                      const QStringList& environment) const
{
    // The process is the program itself (setpriv and env replace
    // themselves by it), with this user's identity and nothing of root's.
    QStringList all{QStringLiteral("--reuid=%1").arg(m_uid),
                    QStringLiteral("--regid=%1").arg(m_gid),
                    QStringLiteral("--clear-groups"),
                    QStringLiteral("env"),
                    QStringLiteral("HOME=/"),
                    QStringLiteral("USER=") + m_name,
                    QStringLiteral("LOGNAME=") + m_name};
    // environment entries go to env as NAME=value pairs before the program.
    all << environment << program << arguments;
    // The root directory, which any account can enter.
    process.setWorkingDirectory(QDir::rootPath());
    process.start(QStringLiteral("setpriv"), all);
    // Up to 10 s; the result is not checked, so callers see a failed start through the process
    // state.
    process.waitForStarted(10000);
}

QString OtherUser::makeFolder(const QString& name, bool open)
{
    // A folder in the temp directory, owned by the account, open to all (0755) or to the account
    // alone (0700); an empty string on any failure.
    const QString path = QDir::tempPath() + QLatin1Char('/') + name;
    if (!QDir().mkpath(path) || ::chown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0 ||
        ::chmod(QFile::encodeName(path).constData(), open ? 0755 : 0700) != 0)
        return QString();
    // Only folders whose three steps all succeeded are recorded for removal.
    m_folders << path;
    return path;
}

bool OtherUser::own(const QString& path) const
{
    // Hands path and everything under it to the account; true when chown exits with 0.
    return QProcess::execute(QStringLiteral("chown"),
                             {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), path}) ==
           0;
}

ForeignServer::ForeignServer(OtherUser& user, int port) : m_user(user)
{
    // A random name below 2^30, so two servers made side by side get separate folders.
    folder = user.makeFolder(
        QStringLiteral("selvarin-foreign-%1").arg(QRandomGenerator::global()->bounded(1 << 30)));
    if (folder.isEmpty()) {
        error = QStringLiteral("cannot make the other user's folder");
        return;
    }
    socket = folder + QStringLiteral("/s.sock");
    // The sample data is copied to the folder's sample subfolder, dataLink() is made to point at
    // it and the whole folder is then given to the account.
    if (QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), QStringLiteral(SELVARIN_DIST_DIR "/data"),
                           folder + QStringLiteral("/sample")}) != 0 ||
        !QFile::link(folder + QStringLiteral("/sample"), dataLink()) || !user.own(folder)) {
        error = QStringLiteral("cannot copy the sample data folder for the other user");
        return;
    }
    // No option files are read; the general log is kept so statements() can count what clients
    // sent.
    QStringList arguments{QStringLiteral("--no-defaults"),
                          QStringLiteral("--datadir=") + dataLink(),
                          QStringLiteral("--socket=") + socket,
                          QStringLiteral("--pid-file=") + folder + QStringLiteral("/server.pid"),
                          QStringLiteral("--log-error=") + folder + QStringLiteral("/server.err"),
                          QStringLiteral("--general-log=1"),
                          QStringLiteral("--general-log-file=") + folder + QStringLiteral("/general.log"),
                          QStringLiteral("--lc-messages-dir=/usr/share/mysql"),
                          QStringLiteral("--character-set-server=cp1251"),
                          QStringLiteral("--collation-server=cp1251_general_ci"),
                          QStringLiteral("--innodb-log-file-size=16M"),
                          QStringLiteral("--innodb-buffer-pool-size=32M"),
                          QStringLiteral("--skip-name-resolve")};
    // A positive port listens on the loopback address only; otherwise the server has no TCP at
    // all.
    if (port > 0)
        arguments << QStringLiteral("--port=%1").arg(port) << QStringLiteral("--bind-address=127.0.0.1");
    else
        arguments << QStringLiteral("--skip-networking");
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    user.start(m_process, QStringLiteral("/usr/sbin/mariadbd"), arguments);
    // Polls up to 600 times at 100 ms while the server runs, returning at the first ping that
    // succeeds and leaving error empty.
    for (int i = 0; i < 600 && m_process.state() == QProcess::Running; ++i) {
        if (QProcess::execute(QStringLiteral("mariadb-admin"),
                              {QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket,
                               QStringLiteral("-uroot"), QStringLiteral("ping")}) == 0)
            return;
        QThread::msleep(100);
    }
    // If the server exits or never answers, error holds the last 2000 bytes of its error log.
    QFile log(folder + QStringLiteral("/server.err"));
    error = QStringLiteral("the other user's server did not come up: ") +
            (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString());
}

ForeignServer::~ForeignServer()
{
    // Asked to stop first, killed only if it has not ended within 30 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool ForeignServer::pointDataAt(const QString& path) const
{
    // Any stale .new link is removed first, as QFile::link will not replace an existing file.
    const QString fresh = dataLink() + QStringLiteral(".new");
    QFile::remove(fresh);
    // The new link is given to the account with lchown, which changes the link rather than its
    // target, and then renamed over dataLink(), so the link is replaced in one step.
    return QFile::link(path, fresh) &&
           ::lchown(QFile::encodeName(fresh).constData(), m_user.uid(), m_user.gid()) == 0 &&
           ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(dataLink()).constData()) == 0;
}

QString ForeignServer::run(const QString& sql) const
{
    // Runs sql as root over the server's socket, with stdout and stderr merged and a wait of up to
    // 30 s.
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket, QStringLiteral("-uroot"),
                  QStringLiteral("adverse_l"), QStringLiteral("--default-character-set=utf8mb4"),
                  QStringLiteral("-e"), sql});
    client.waitForFinished(30000);
    return QString::fromUtf8(client.readAll());
}

int ForeignServer::statements() const
{
    // -1 when the general log cannot be read.
    QFile log(folder + QStringLiteral("/general.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    // Each log line that looks like a Connect or Query entry counts as one statement.
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.contains("\tConnect\t") || line.contains("\tQuery\t") || line.contains("Connect\t") ||
            line.contains("Query\t"))
            ++count;
    }
    return count;
}
