#pragma once

#include "ui/Ui.h"

#include <QList>
#include <QString>

// Stands in for the message boxes in tests: records every box and answers
// Yes/No questions from a queue (No when the queue is empty).
class RecordingMessages : public ui::MessageSink
{
public:
    struct Shown {
        QString caption;
        QString text;
        ui::MsgButtons buttons;
        bool errorBox;
    };

    RecordingMessages() { ui::setMessageSink(this); }
    ~RecordingMessages() override { ui::setMessageSink(nullptr); }

    bool message(ui::MsgKind kind, const QString& text, ui::MsgButtons buttons) override
    {
        shown.append({ui::kindCaption(kind), text, buttons, false});
        if (buttons != ui::MsgButtons::YesNo || answers.isEmpty())
            return false;
        return answers.takeFirst();
    }
    void errorBox(const QString& caption, const QString& text) override
    {
        shown.append({caption, text, ui::MsgButtons::Ok, true});
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }

    QList<Shown> shown;
    QList<bool> answers;
};
