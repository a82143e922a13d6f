/*
 * Works out, in words for the user, why the server did not come up. It reads the slice of the
 * error log written by one start and classifies its error lines by system error numbers and known
 * phrases. startFailureCause() combines this with the data folder's state and the disk's free
 * space, in a fixed order, and picks one of the cause texts.
 */
#include "app/lifecycle/StartFailure.h"

#include "store/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace app
{

namespace cause
{

namespace
{
// cleanPath drops doubled separators and dot segments before the path is shown.
QString shown(const QString& folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}
} // namespace

QString noSpace(const QString& dataFolder)
{
    return QStringLiteral("На диске не осталось свободного места: сервер базы данных не может записывать в "
                          "папку %1. Освободите место на этом диске и запустите программу снова.")
        .arg(shown(dataFolder));
}

QString readOnly(const QString& dataFolder)
{
    return QStringLiteral("Папка данных %1 лежит на диске, на который нельзя записывать. Перенесите папку "
                          "программы туда, где запись разрешена.")
        .arg(shown(dataFolder));
}

QString noAccess(const QString& dataFolder)
{
    return QStringLiteral("Нет доступа к папке данных %1: у вас нет прав на чтение и запись в ней. "
                          "Обратитесь к администратору компьютера.")
        .arg(shown(dataFolder));
}

QString missingFolder(const QString& dataFolder)
{
    return QStringLiteral("Не найдена папка данных %1. Восстановите её из резервной копии или распакуйте "
                          "программу заново.")
        .arg(shown(dataFolder));
}

QString damagedFolder(const QString& dataFolder)
{
    return QStringLiteral("Папка данных %1 повреждена: сервер базы данных не нашёл в ней своих таблиц. "
                          "Восстановите её из резервной копии или распакуйте программу заново.")
        .arg(shown(dataFolder));
}

QString folderStillInUse(const QString& dataFolder)
{
    return QStringLiteral(
               "Папка данных %1 ещё занята сервером базы данных прошлого запуска. Подождите минуту "
               "и запустите программу снова.")
        .arg(shown(dataFolder));
}

QString noUserFolder()
{
    return QStringLiteral("Нет папки, в которую можете заходить только вы (ни папки XDG_RUNTIME_DIR, ни "
                          "~/.cache/selvarin): в ней программа связывается со своим сервером базы данных. "
                          "Обратитесь к администратору компьютера.");
}

QString socketTaken(const QString& socket)
{
    return QStringLiteral(
               "Сокет %1, через который программа связывается со своим сервером базы данных, занят "
               "другой программой. Завершите её и запустите программу снова.")
        .arg(QDir::toNativeSeparators(socket));
}

QString notOwnServer(const QString& socket)
{
    return QStringLiteral(
               "На сокете %1 отвечает сервер базы данных, который не принадлежит этой папке "
               "программы или вам; программа им не пользуется. Завершите его и запустите программу "
               "снова.")
        .arg(QDir::toNativeSeparators(socket));
}

QString launchFailed(const QString& program, const QString& systemError)
{
    // The local 8-bit form is needed for the ::access system call below.
    const QByteArray path = QFile::encodeName(program);
    // The cases are tried from the most specific: a missing file, then a file without execute
    // permission, and otherwise the system's own error text.
    if (!QFileInfo::exists(program))
        return QStringLiteral("Не найден файл запуска сервера базы данных %1. Распакуйте программу заново.")
            .arg(QDir::toNativeSeparators(program));
    if (::access(path.constData(), X_OK) != 0)
        return QStringLiteral("Файл запуска сервера базы данных %1 нельзя запустить: у него нет права на "
                              "выполнение.")
            .arg(QDir::toNativeSeparators(program));
    return QStringLiteral("Файл запуска сервера базы данных %1 не удалось запустить (%2).")
        .arg(QDir::toNativeSeparators(program), systemError);
}

} // namespace cause

qint64 errorLogSize(const QString& path)
{
    const QFileInfo log(path);
    // A missing log gives 0, so a log first created by this start is read whole.
    return log.exists() ? log.size() : 0;
}

QByteArray errorLogSince(const QString& path, qint64 offset)
{
    constexpr qint64 limit = 256 * 1024;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    const qint64 size = log.size();
    // An offset past the end means the log was begun anew; for example, offset 5000 with size 1200
    // reads from 0.
    qint64 from = offset <= size ? offset : 0;
    // Example: offset 0 and size 300 KiB give from = 44 KiB, so only the last 256 KiB are read.
    if (size - from > limit)
        from = size - limit;
    if (!log.seek(from))
        return QByteArray();
    return log.read(size - from);
}

bool startAbandoned(const QByteArray& logSinceStart)
{
    // The first phrase is the server giving up; the second is its launcher declining to start one.
    return logSinceStart.contains("[ERROR] Aborting") ||
           logSinceStart.contains("no second server is started");
}

namespace
{

// The order matters: causeFromLog() keeps the cause with the lowest value, so NoSpace beats every
// other. None must stay first.
enum class Cause { None, NoSpace, ReadOnly, NoAccess, StillInUse, SocketTaken, Damaged };

// The system error numbers that the server's messages carry: "Errcode: 28",
// "errno: 30", "failed with error 28", "Got error: 98: ...", "error: 11".
QList<int> errorNumbers(const QString& line)
{
    // Compiled once. The colon and "number" are optional, so "Errcode: 28", "errno: 30" and "error
    // number 28" each yield their number; a text such as "errors 28" does not match because of the
    // word boundary.
    static const QRegularExpression number(
        QStringLiteral("\\b(?:errcode|errno|error(?: number)?):?\\s*(\\d+)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QList<int> found;
    for (auto it = number.globalMatch(line); it.hasNext();)
        found.append(it.next().captured(1).toInt());
    return found;
}

Cause causeOfLine(const QString& line)
{
    const QList<int> numbers = errorNumbers(line);
    const auto has = [&line](const char* text) { return line.contains(QLatin1String(text)); };
    // Within one line the first test that matches wins. For example, a line carrying both ENOSPC
    // and "Permission denied" gives NoSpace.
    if (numbers.contains(ENOSPC) || has("No space left on device") || has("out of disk space") ||
        has("Disk is full"))
        return Cause::NoSpace;
    if (numbers.contains(EROFS) || has("Read-only file system"))
        return Cause::ReadOnly;
    if (numbers.contains(EACCES) || has("Permission denied"))
        return Cause::NoAccess;
    // The launcher's own words when the folder's server did not go.
    if (has("mysqld-max: the server of "))
        return Cause::StillInUse;
    if (numbers.contains(EADDRINUSE) || has("mysqld-max: the socket ") || has("Address already in use") ||
        has("already listening on the socket file"))
        return Cause::SocketTaken;
    // Another server process holds the folder's files.
    if (numbers.contains(EAGAIN) || has("Could not get an exclusive lock") || has("Unable to lock"))
        return Cause::StillInUse;
    if (has("Can't open and lock privilege tables"))
        return Cause::Damaged;
    return Cause::None;
}

} // namespace

QString causeFromLog(const QByteArray& lines, const QString& dataFolder, const QString& socket)
{
    Cause found = Cause::None;
    for (const QByteArray& raw : lines.split('\n')) {
        // Only lines marked [ERROR] are classified; warnings and notes are ignored.
        if (!raw.contains("[ERROR]"))
            continue;
        const Cause line = causeOfLine(QString::fromUtf8(raw));
        // The causes are listed so that one that brings others along comes first.
        if (line != Cause::None && (found == Cause::None || int(line) < int(found)))
            found = line;
    }
    switch (found) {
    case Cause::None:
        return QString();
    case Cause::NoSpace:
        return cause::noSpace(dataFolder);
    case Cause::ReadOnly:
        return cause::readOnly(dataFolder);
    case Cause::NoAccess:
        return cause::noAccess(dataFolder);
    case Cause::StillInUse:
        return cause::folderStillInUse(dataFolder);
    case Cause::SocketTaken:
        return cause::socketTaken(socket);
    case Cause::Damaged:
        return cause::damagedFolder(dataFolder);
    }
    // Reached only for a value outside the enumerators, all of which return above.
    return QString();
}

QString causeFromFolder(const QString& dataFolder)
{
    const QFileInfo folder(dataFolder);
    // A plain file at the path is reported like a missing folder.
    if (!folder.exists() || !folder.isDir())
        return cause::missingFolder(dataFolder);
    const QByteArray path = QFile::encodeName(dataFolder);
    struct statvfs disk {
    };
    // A failing statvfs is not treated as a cause; the access check below still runs.
    if (::statvfs(path.constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return cause::readOnly(dataFolder);
    // X_OK is needed to enter the folder. errno is read directly after the failing call, before
    // anything can overwrite it.
    if (::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        return errno == EROFS ? cause::readOnly(dataFolder) : cause::noAccess(dataFolder);
    return QString();
}

QString causeFromFreeSpace(const QString& dataFolder)
{
    const qint64 free = store::freeSpace(dataFolder);
    // A negative result counts as unknown and gives no cause. For example, 10 MiB free is below
    // the 16 MiB limit and gives the full-disk text.
    return free >= 0 && free < startFreeBytes ? cause::noSpace(dataFolder) : QString();
}

QString startFailureCause(const QString& dataFolder, const QByteArray& logSinceStart, const QString& socket)
{
    // The folder is asked first because in those states the server cannot write its log at all.
    QString found = causeFromFolder(dataFolder);
    if (found.isEmpty())
        found = causeFromLog(logSinceStart, dataFolder, socket);
    if (found.isEmpty())
        found = causeFromFreeSpace(dataFolder);
    return found;
}

} // namespace app
