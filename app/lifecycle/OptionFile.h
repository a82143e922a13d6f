#pragma once

#include "store/Failure.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace app
{

// A failure to read or write the server's option file. The message is the
// text shown in the standard error box.
class OptionFileFailure : public store::Failure
{
public:
    using Failure::Failure;
};

// The server's option file as a list of 8-bit lines, addressed by position.
class LineBuffer
{
public:
    // Replaces the content by the file's lines, split at CR LF, at LF and at a
    // lone CR. A final line break does not start another line.
    // Throws "Cannot open file <path>" when the file is missing or unreadable.
    void load(const QString& path);
    void setText(const QByteArray& text);

    // Sets the line at position (counted from 1) when the buffer holds that
    // many lines, appends it when it holds exactly one line fewer, and throws
    // "Unable to insert a line" otherwise.
    void replace(int position, const QByteArray& line);

    // Replaces the file by the lines, each followed by CR LF. The new content
    // goes to a temporary file in the same folder that then takes the file's
    // place, so the file is either rewritten completely or left as it was.
    // Throws "Cannot create file <path>" when the file or its folder is
    // write-protected or the writing fails.
    void save(const QString& path) const;
    QByteArray text() const;

    const QList<QByteArray>& lines() const { return m_lines; }

private:
    QList<QByteArray> m_lines;
};

// The option file of a program folder: "<folder>my.cnf".
QString optionFilePath(const QString& folder);

// The three lines that point the server at the program folder, given in
// forward-slash form: basedir="<forward>", datadir="<forward>data",
// character_sets-dir="<forward>share/charsets". Folder names are written in
// the 8-bit encoding of file names.
QByteArray baseDirLine(const QString& forward);
QByteArray dataDirLine(const QString& forward);
QByteArray charsetsDirLine(const QString& forward);

// Line positions of those options in the option file, counted from 1.
inline constexpr int baseDirLineNo = 72;
inline constexpr int dataDirLineNo = 75;
inline constexpr int charsetsDirLineNo = 216;

// Loads "<folder>my.cnf", replaces lines 72, 75 and 216 and writes it back.
// Throws OptionFileFailure; on any failure the file is left untouched.
void rewriteOptionFile(const QString& folder, const QString& forward);

} // namespace app
