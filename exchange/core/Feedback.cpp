#include "exchange/core/Feedback.h"

#include "exchange/core/Queue.h"
#include "exchange/core/SenderIdentity.h"
#include "store/Connection.h"
#include "store/DateLiteral.h"
#include "store/Mail.h"
#include "store/Query.h"

#include <QDate>
#include <exception>

namespace exchange
{

Feedback::Feedback(store::Query& local, store::Query& remote, Messages& messages)
    : m_local(local), m_remote(remote), m_messages(messages)
{
}

void Feedback::storeAndSend(const FeedbackInput& input, FeedbackForm& form)
{
    using Kind = Messages::Kind;
    const QString date = store::toDateLiteral(displayDate(QDate::currentDate()));
    const QString sender = m_sender.isNull() ? senderIdentification() : m_sender;
    m_local.execSql(store::mail::insertLines(date, input.gorod, input.special, input.text, sender));

    bool sent = false;
    if (m_messages.ask(Kind::Warning, QStringLiteral("Собщение отправить сейчас (или при обновлении) ?"))) {
        m_messages.tell(Kind::Warning, QStringLiteral("У вас должен быть подключен интернет!"));
        try {
            m_remote.connection().open();
            sendQueue(m_local, m_remote);
            m_messages.tell(Kind::Information, QStringLiteral("Сообщение отправлено!"));
            sent = true;
        } catch (const std::exception&) {
            m_messages.tell(Kind::Warning, QStringLiteral("Во время отправки письма произошла ошибка."));
        }
    }
    form.clearInputs();
    if (!sent)
        m_messages.tell(
            Kind::Information,
            QStringLiteral("Сообщение сохранено! При синхронизации с интернетом, оно будет отправлено"));
    form.closeForm();
}

} // namespace exchange
