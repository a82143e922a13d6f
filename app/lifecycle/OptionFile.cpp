#include "app/lifecycle/OptionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{

namespace
{

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reason below "Cannot open file <path>".
QString unreadableReason(const QString& path, int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("Нет файла настроек сервера базы данных %1. Распакуйте программу заново.")
            .arg(shown(path));
    case EACCES:
    case EPERM:
        return QStringLiteral("У вас нет прав на чтение файла настроек сервера базы данных %1. Обратитесь к "
                              "администратору компьютера.")
            .arg(shown(path));
    case EISDIR:
        return QStringLiteral(
                   "На месте файла настроек сервера базы данных %1 лежит папка. Распакуйте программу "
                   "заново.")
            .arg(shown(path));
    default:
        return QStringLiteral("Файл настроек сервера базы данных %1 не удалось прочитать (%2).")
            .arg(shown(path), systemError(error));
    }
}

// The reason below "Cannot create file <path>".
QString unwritableReason(const QString& path, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("На диске не осталось свободного места: файл настроек сервера базы данных %1 "
                              "нельзя записать. Освободите место на этом диске и запустите программу снова.")
            .arg(shown(path));
    case EROFS:
        return QStringLiteral(
                   "Папка программы %1 лежит на диске, на который нельзя записывать. Перенесите папку "
                   "программы туда, где запись разрешена.")
            .arg(shown(QFileInfo(path).path()));
    case EACCES:
    case EPERM:
        return QStringLiteral("У вас нет прав на запись файла настроек сервера базы данных %1 в папке "
                              "программы. Перенесите папку программы туда, где у вас есть права на запись, "
                              "или обратитесь к администратору компьютера.")
            .arg(shown(path));
    default:
        return QStringLiteral("Файл настроек сервера базы данных %1 не удалось записать (%2).")
            .arg(shown(path), systemError(error));
    }
}

OptionFileFailure withReason(const QString& fixed, const QString& reason)
{
    return OptionFileFailure(fixed + QStringLiteral("\n\n") + reason);
}

} // namespace

void LineBuffer::load(const QString& path)
{
    const QString fixed = QStringLiteral("Cannot open file ") + path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw withReason(fixed, unreadableReason(path, errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw withReason(fixed, unreadableReason(path, EIO));
    }
    // A folder opens, and fails only when it is read.
    struct stat status {
    };
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        throw withReason(fixed, unreadableReason(path, EISDIR));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw withReason(fixed, unreadableReason(path, EIO));
    setText(text);
}

void LineBuffer::setText(const QByteArray& text)
{
    m_lines.clear();
    qsizetype begin = 0;
    const qsizetype size = text.size();
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        m_lines.append(text.mid(begin, end - begin));
        // One line break: CR LF, LF or a lone CR.
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            end += 2;
        else if (end < size)
            ++end;
        begin = end;
    }
}

void LineBuffer::replace(int position, const QByteArray& line)
{
    if (position >= 1 && m_lines.size() >= position)
        m_lines[position - 1] = line;
    else if (position >= 1 && m_lines.size() == position - 1)
        m_lines.append(line);
    else
        throw OptionFileFailure(QStringLiteral("Unable to insert a line"));
}

QByteArray LineBuffer::text() const
{
    QByteArray text;
    for (const QByteArray& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

namespace
{
// For root the permission bits do not stop a write: a file or folder that
// carries no write bit at all is write-protected for root as well, as a
// file without any execute bit is not run by root either. Other users get
// the bits checked by the system as they write.
bool writeProtectedForRoot(const QString& path)
{
    if (geteuid() != 0)
        return false;
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool writeAll(int fd, const QByteArray& content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}
} // namespace

void LineBuffer::save(const QString& path) const
{
    const QString fixed = QStringLiteral("Cannot create file ") + path;
    // The file a link points at is the one rewritten.
    const QFileInfo info(path);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QString folder = QFileInfo(target).absolutePath();
    if (writeProtectedForRoot(target) || writeProtectedForRoot(folder))
        throw withReason(fixed, unwritableReason(path, EACCES));

    const QByteArray file = QFile::encodeName(target);
    mode_t mode = 0644;
    struct stat status {
    };
    if (::stat(file.constData(), &status) == 0) {
        mode = status.st_mode & 07777;
        // The folder may allow replacing a write-protected file by renaming;
        // such a file is still not to be written.
        const int existing = ::open(file.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (existing < 0)
            throw withReason(fixed, unwritableReason(path, errno));
        ::close(existing);
    }

    QByteArray temporary = QFile::encodeName(folder) + "/.my.cnf.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw withReason(fixed, unwritableReason(path, errno));
    const QByteArray content = text();
    // Written through to the disk before it takes the file's place: a disk
    // that fills up shows here at the latest, and the old file stays.
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.constData(), file.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (written)
        return;
    ::unlink(temporary.constData());
    throw withReason(fixed, unwritableReason(path, error));
}

QString optionFilePath(const QString& folder)
{
    return folder + QStringLiteral("my.cnf");
}

namespace
{
QByteArray optionLine(const char* name, const QString& folder)
{
    // Inside a quoted value the server's option-file reader takes a backslash
    // as the start of an escape ("\n" is a line break there) and a double
    // quote as the end of the quotes: both are written escaped.
    QByteArray value = QFile::encodeName(folder);
    value.replace('\\', "\\\\");
    value.replace('"', "\\\"");
    return QByteArray(name) + "=\"" + value + '"';
}
} // namespace

QByteArray baseDirLine(const QString& forward)
{
    return optionLine("basedir", forward);
}

QByteArray dataDirLine(const QString& forward)
{
    return optionLine("datadir", forward + QStringLiteral("data"));
}

QByteArray charsetsDirLine(const QString& forward)
{
    return optionLine("character_sets-dir", forward + QStringLiteral("share/charsets"));
}

QByteArray socketLine(const QString& socket)
{
    return optionLine("socket", socket);
}

namespace
{

// The options that say where the server or its clients connect. The option
// reader also takes any unambiguous beginning of a name ("sock" for
// "socket"), and the prefixes below before it.
const QList<QByteArray>& connectionOptions()
{
    static const QList<QByteArray> names{"port",
                                         "bind-address",
                                         "socket",
                                         "host",
                                         "protocol",
                                         "skip-networking",
                                         "extra-port",
                                         "named-pipe",
                                         "pipe",
                                         "shared-memory",
                                         "shared-memory-base-name",
                                         "proxy-protocol-networks",
                                         "port-open-timeout"};
    return names;
}

bool namesConnectionOption(const QByteArray& name)
{
    for (const QByteArray& option : connectionOptions()) {
        if (name == option || (name.size() >= 3 && option.startsWith(name)))
            return true;
    }
    return false;
}

bool affirmative(const QByteArray& value)
{
    const QByteArray v = value.toLower();
    return v.isEmpty() || v == "1" || v == "on" || v == "true";
}

} // namespace

OptionLine classifyLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') || line.startsWith('['))
        return OptionLine::Other;
    // !include and !includedir bring in lines of other files.
    if (line.startsWith('!'))
        return OptionLine::Foreign;
    const qsizetype equals = line.indexOf('=');
    QByteArray name = (equals < 0 ? line : line.left(equals)).trimmed().toLower();
    name.replace('_', '-');
    QByteArray value = equals < 0 ? QByteArray() : line.mid(equals + 1).trimmed();
    if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) &&
        value.endsWith(value.front()))
        value = value.mid(1, value.size() - 2);
    while (name.startsWith("loose-"))
        name = name.mid(6);
    bool touches = namesConnectionOption(name);
    for (const char* prefix : {"skip-", "disable-", "enable-", "maximum-"}) {
        if (name.startsWith(prefix))
            touches = touches || namesConnectionOption(name.mid(qsizetype(std::strlen(prefix))));
    }
    if (!touches)
        return OptionLine::Other;
    if (name == "socket")
        return OptionLine::Socket;
    // The program's own: clients reach the server through its socket, and
    // the server has no network.
    if ((name == "protocol" && value.toLower() == "socket") ||
        (name == "skip-networking" && affirmative(value)))
        return OptionLine::Other;
    return OptionLine::Foreign;
}

namespace
{
// A control character shown as an escape, so that the message shows where
// it lies.
QString visible(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
} // namespace

void checkFolderPath(const QString& folder)
{
    for (const QChar c : folder) {
        // A tab is held within the quotes; a line break or another control
        // character would break the line or be read as something else.
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            throw OptionFileFailure(
                QStringLiteral(
                    "В пути к папке программы есть перевод строки или другой управляющий знак, "
                    "который нельзя записать в файл настроек сервера базы данных: %1. Переименуйте "
                    "папку так, чтобы в её пути не было таких знаков, и запустите программу снова.")
                    .arg(visible(QDir::toNativeSeparators(folder))));
    }
}

void rewriteOptionFile(const QString& folder, const QString& forward, const QString& socket)
{
    checkFolderPath(folder);
    const QString path = optionFilePath(folder);
    LineBuffer buffer;
    buffer.load(path);
    const qsizetype lineCount = buffer.lines().size();
    try {
        buffer.replace(baseDirLineNo, baseDirLine(forward));
        buffer.replace(dataDirLineNo, dataDirLine(forward));
        buffer.replace(charsetsDirLineNo, charsetsDirLine(forward));
    } catch (const OptionFileFailure& e) {
        throw withReason(
            e.message(),
            QStringLiteral("Файл настроек сервера базы данных %1 короче, чем нужно (строк в нём: "
                           "%2), а программа записывает строки %3, %4 и %5. Распакуйте программу "
                           "заново.")
                .arg(shown(path))
                .arg(lineCount)
                .arg(baseDirLineNo)
                .arg(dataDirLineNo)
                .arg(charsetsDirLineNo));
    }
    const QByteArray ownSocket = socketLine(socket);
    for (int i = 0; i < buffer.lines().size(); ++i) {
        const int number = i + 1;
        if (number == baseDirLineNo || number == dataDirLineNo || number == charsetsDirLineNo)
            continue;
        const QByteArray line = buffer.lines().at(i);
        switch (classifyLine(line)) {
        case OptionLine::Other:
            break;
        case OptionLine::Socket:
            buffer.replace(number, ownSocket);
            break;
        case OptionLine::Foreign:
            throw OptionFileFailure(
                QStringLiteral(
                    "Строка %1 файла настроек сервера базы данных %2 задаёт то, что программа "
                    "задаёт сама: «%3». Сервер базы данных программы принимает соединения только "
                    "через свой сокет в папке пользователя. Удалите эту строку или верните файл из "
                    "дистрибутива программы и запустите программу снова.")
                    .arg(number)
                    .arg(shown(path), QString::fromLocal8Bit(line.trimmed())));
        }
    }
    buffer.save(path);
}

} // namespace app
