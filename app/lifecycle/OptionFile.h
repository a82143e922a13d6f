#pragma once

#include "store/Failure.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace app
{

// A failure to read or write the server's option file, or a refusal to
// use it. The message is the text shown in the standard error box: the
// failure's fixed text ("Cannot open file <path>", "Unable to insert a
// line", "Cannot create file <path>") with the reason in words for the
// physician in a paragraph of its own below it.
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
    // Throws "Cannot open file <path>" with the reason when the file is
    // missing or unreadable.
    void load(const QString& path);
    void setText(const QByteArray& text);

    // Sets the line at position (counted from 1) when the buffer holds that
    // many lines, appends it when it holds exactly one line fewer, and throws
    // "Unable to insert a line" otherwise.
    void replace(int position, const QByteArray& line);

    // Replaces the file by the lines, each followed by CR LF. The new content
    // goes to a temporary file in the same folder, is written through to the
    // disk and then takes the file's place (with the file's permissions), so
    // the file is either rewritten completely or left as it was. Throws
    // "Cannot create file <path>" with the reason (no space left, no right
    // to write, a read-only disk) when the file or its folder is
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

// The line that names the server's socket: socket="<path>".
QByteArray socketLine(const QString& socket);

// Line positions of those options in the option file, counted from 1.
inline constexpr int baseDirLineNo = 72;
inline constexpr int dataDirLineNo = 75;
inline constexpr int charsetsDirLineNo = 216;

// What a line of the option file is to the program.
enum class OptionLine {
    // Anything the program leaves as it stands.
    Other,
    // It names the server's socket: the program writes its own there.
    Socket,
    // It sets where the server or its clients connect (a port, an address,
    // another socket or protocol, networking switched on, under any spelling
    // the option reader accepts), or pulls in another option file: not the
    // program's, refused.
    Foreign
};
OptionLine classifyLine(const QByteArray& line);

// Throws, before anything is read or written, when the program folder's path
// holds a character that a line of the option file cannot hold (a line
// break or another control character).
void checkFolderPath(const QString& folder);

// Loads "<folder>my.cnf", replaces lines 72, 75 and 216, writes the socket
// into every line that names one and writes the file back. The program
// folder's path is checked first, and a line that is not the program's
// (classifyLine()) is refused with its number before anything is written.
// Throws OptionFileFailure; on any failure the file is left untouched.
void rewriteOptionFile(const QString& folder, const QString& forward, const QString& socket);

} // namespace app
