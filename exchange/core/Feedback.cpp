#include "exchange/core/Feedback.h"

#include "exchange/core/ExchangeLog.h"
#include "exchange/core/Queue.h"
#include "exchange/core/SenderIdentity.h"
#include "store/Connection.h"
#include "store/DateLiteral.h"
#include "store/Mail.h"
#include "store/Query.h"
#include "store/SqlText.h"

#include <QDate>
#include <exception>

namespace exchange
{

Feedback::Feedback(store::Query& local, store::Query& remote, ui::Messages& messages)
    : m_local(local), m_remote(remote), m_messages(messages)
{
}

QStringList Feedback::unsendableCharacters(const QString& text)
{
    QStringList found;
    for (int i = 0; i < text.size(); ++i) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const QString character = text.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        if (!store::inCp1251(code) && !found.contains(character))
            found << character;
    }
    return found;
}

QString Feedback::unsendableMessage(const QStringList& characters)
{
    // A long paste of foreign text would make an endless list.
    constexpr int shown = 12;
    QStringList listed;
    for (const QString& c : characters.mid(0, shown)) {
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        const QString hex = QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        listed << QStringLiteral("«%1» (U+%2)").arg(c, hex);
    }
    if (characters.size() > shown)
        listed << QStringLiteral("и ещё %1").arg(characters.size() - shown);
    return QStringLiteral("Сообщение не сохранено: в нём есть знаки, которых нет в кодировке Windows-1251, "
                          "и передать их разработчикам нельзя: ") +
           listed.join(QStringLiteral(", ")) +
           QStringLiteral(". Замените или удалите их и нажмите «Послать» ещё раз.");
}

void Feedback::storeAndSend(const FeedbackInput& input, FeedbackForm& form)
{
    using Kind = ui::MsgKind;
    const QStringList foreign = unsendableCharacters(input.gorod + input.special + input.text);
    if (!foreign.isEmpty()) {
        m_messages.tell(Kind::Warning, unsendableMessage(foreign));
        return;
    }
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
        } catch (const std::exception& e) {
            qCWarning(lcExchange).noquote() << "the feedback queue was not sent:" << failureText(e);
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
