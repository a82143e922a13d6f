#pragma once

#include "exchange/core/Feedback.h"
#include "exchange/core/Synchronisation.h"
#include "support/RecordingMessages.h"

// Stands in for the user and the windows around the exchange: the recorded
// message boxes, with the windows' actions written into the same log in
// order.
class Recorder : public RecordingMessages, public exchange::FeedbackForm, public exchange::SyncProgress
{
public:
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

    int maximum = -1;
    int advanced = 0;
};

// What a synchronisation run writes into the log.
namespace syncLog
{
inline const QString question = QStringLiteral("confirmation: У вас подключен интернет?");
inline const QString show = QStringLiteral("show progress");
inline const QString closeProgress = QStringLiteral("close progress");

// The final message. "cообщений" begins with the Latin letter c.
inline QString counts(int pulled, int sent)
{
    return QStringLiteral(
               "information: Синхронизация выполнена успешно.Загружено %1 новых сигнатур. Послано %2 "
               "\x63ообщений разработчикам. Перегрузите программу")
        .arg(pulled)
        .arg(sent);
}
} // namespace syncLog
