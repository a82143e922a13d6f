#include "app/lifecycle/OptionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace app
{

void LineBuffer::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OptionFileFailure(QStringLiteral("Cannot open file ") + path);
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw OptionFileFailure(QStringLiteral("Cannot open file ") + path);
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
} // namespace

void LineBuffer::save(const QString& path) const
{
    const OptionFileFailure cannotCreate(QStringLiteral("Cannot create file ") + path);
    if (writeProtectedForRoot(path) || writeProtectedForRoot(QFileInfo(path).absolutePath()))
        throw cannotCreate;

    // The folder may allow replacing a write-protected file by renaming;
    // such a file is still not to be written.
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
            throw cannotCreate;
        existing.close();
    }

    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotCreate;
    const QByteArray content = text();
    // QSaveFile::commit() does not notice a failure of the last flush of its
    // buffer and would put a cut-off file in place: flush and check first.
    if (file.write(content) != content.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        throw cannotCreate;
    }
    if (!file.commit())
        throw cannotCreate;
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

void rewriteOptionFile(const QString& folder, const QString& forward)
{
    const QString path = optionFilePath(folder);
    LineBuffer buffer;
    buffer.load(path);
    buffer.replace(baseDirLineNo, baseDirLine(forward));
    buffer.replace(dataDirLineNo, dataDirLine(forward));
    buffer.replace(charsetsDirLineNo, charsetsDirLine(forward));
    buffer.save(path);
}

} // namespace app
