#pragma once

#include "exchange/core/Feedback.h"
#include "exchange/core/Messages.h"
#include "exchange/core/Synchronisation.h"

#include <QStringList>

// Stands in for the user and the windows around the exchange: answers the
// questions from a queue (No when it is empty) and writes everything that
// happens, boxes and window actions, into one log in order.
class Recorder : public exchange::Messages, public exchange::FeedbackForm, public exchange::SyncProgress
{
public:
    bool message(Kind kind, const QString& text, bool yesNo) override
    {
        static const char* names[] = {"warning", "error", "information", "confirmation"};
        log << QString::fromLatin1(names[int(kind)]) + QStringLiteral(": ") + text;
        texts << text;
        if (!yesNo || answers.isEmpty())
            return false;
        return answers.takeFirst();
    }
    void clearInputs() override { log << QStringLiteral("clear inputs"); }
    void closeForm() override { log << QStringLiteral("close form"); }
    void showProgress() override { log << QStringLiteral("show progress"); }
    void setMaximum(int maximum) override
    {
        log << QStringLiteral("maximum %1").arg(maximum);
        this->maximum = maximum;
    }
    void advance() override { ++advanced; }
    void closeProgress() override { log << QStringLiteral("close progress"); }

    QStringList log;
    QStringList texts;
    QList<bool> answers;
    int maximum = -1;
    int advanced = 0;
};
