#pragma once

#include "app/Ui.h"

#include <QList>
#include <QString>

// Stands in for the message boxes in tests: records every box and answers
// Yes/No questions from a queue (No when the queue is empty).
class RecordingMessages : public app::MessageSink
{
public:
    struct Shown {
        QString caption;
        QString text;
        app::MsgButtons buttons;
        bool errorBox;
    };

    RecordingMessages() { app::setMessageSink(this); }
    ~RecordingMessages() override { app::setMessageSink(nullptr); }

    bool message(app::MsgKind kind, const QString& text, app::MsgButtons buttons) override
    {
        shown.append({app::kindCaption(kind), text, buttons, false});
        if (buttons != app::MsgButtons::YesNo || answers.isEmpty())
            return false;
        return answers.takeFirst();
    }
    void errorBox(const QString& caption, const QString& text) override
    {
        shown.append({caption, text, app::MsgButtons::Ok, true});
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
