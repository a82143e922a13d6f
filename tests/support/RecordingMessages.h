#pragma once

#include "ui/core/Messages.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stands in for the program's message boxes in tests: handed to the windows
// and the exchange in place of the real ones, it records every box and
// answers Yes/No questions from a queue (No when the queue is empty). log
// holds each box as "kind: text" in order ("warning", "error",
// "information", "confirmation", "error box"); a test may write its own
// entries between them.
class RecordingMessages : public ui::Messages
{
public:
    struct Shown {
        QString caption;
        QString text;
        ui::MsgButtons buttons;
        bool errorBox;
    };

    bool message(ui::MsgKind kind, const QString& text, ui::MsgButtons buttons) override
    {
        static const char* const names[] = {"warning", "error", "information", "confirmation"};
        shown.append({ui::kindCaption(kind), text, buttons, false});
        log << QString::fromLatin1(names[int(kind)]) + QStringLiteral(": ") + text;
        if (buttons != ui::MsgButtons::YesNo || answers.isEmpty())
            return false;
        return answers.takeFirst();
    }
    void errorBox(const QString& caption, const QString& text) override
    {
        shown.append({caption, text, ui::MsgButtons::Ok, true});
        log << QStringLiteral("error box: ") + text;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }

    QList<Shown> shown;
    QStringList log;
    QList<bool> answers;
};
