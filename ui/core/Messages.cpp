/*
 * Builds the texts of the program's message boxes: a caption for each kind, the error-box text
 * with its closing full stop, and the application title. The title is derived from the program
 * file's name and kept as Qt's application name.
 */
#include "ui/core/Messages.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ui
{

void Messages::showError(const QString& message)
{
    errorBox(applicationTitle(), errorBoxText(message));
}

QString kindCaption(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Warning");
    case MsgKind::Error:
        return QStringLiteral("Error");
    case MsgKind::Information:
        return QStringLiteral("Information");
    case MsgKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    // Reached only for a value outside the four kinds; the caption is then empty.
    return QString();
}

QString errorBoxText(const QString& message)
{
    // Compared as the 8-bit code the user's code page gives: any Cyrillic
    // letter lies above ".", as do all letters and digits.
    if (!message.isEmpty() && message.back().unicode() <= '.')
        return message;
    // E.g. "Нет файла" becomes "Нет файла."; "Готово!" ends in '!' (below '.') and stays; an empty
    // message becomes ".".
    return message + QLatin1Char('.');
}

QString applicationTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    // Cut at the first dot, not the last: "my.app.exe" gives "my", then "My".
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // A name that starts with a dot, such as ".cfg", is cut to nothing and returned empty.
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

void setApplicationTitle(const QString& title)
{
    QCoreApplication::setApplicationName(title);
}

} // namespace ui
