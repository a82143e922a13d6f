/*
 * Checks a feedback message before storing it: every character must fit Windows-1251 and each
 * input its column, or the user is warned what to change and nothing is stored. A valid message
 * goes into the local queue with today's date and a sender identification. A storage failure other
 * than a full disk is logged and rethrown with words for the user. The user may then send the
 * whole queue at once; either way the form is cleared and closed.
 */
#include "exchange/core/Feedback.h"

#include "exchange/core/ExchangeLog.h"
#include "exchange/core/Queue.h"
#include "exchange/core/SenderIdentity.h"
#include "store/Connection.h"
#include "store/DateLiteral.h"
#include "store/DbFailure.h"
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
        // A high surrogate followed by a low one counts as one character of two units, so U+1F600
        // is tested and listed whole; a lone surrogate is tested by its own unit.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const QString character = text.mid(i, pair ? 2 : 1);
        // Steps over the low half so it is not tested again on its own.
        if (pair)
            ++i;
        // Each character enters the list once, at the place where it first appears.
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
        // A two-unit entry is a surrogate pair and is turned back into its code point; the hex is
        // upper case and padded to four digits, so é gives U+00E9.
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        const QString hex = QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        listed << QStringLiteral("«%1» (U+%2)").arg(c, hex);
    }
    // With 15 such characters, the first 12 are listed and the tail reads «и ещё 3».
    if (characters.size() > shown)
        listed << QStringLiteral("и ещё %1").arg(characters.size() - shown);
    return QStringLiteral("Сообщение не сохранено: в нём есть знаки, которых нет в кодировке Windows-1251, "
                          "и передать их разработчикам нельзя: ") +
           listed.join(QStringLiteral(", ")) +
           QStringLiteral(". Замените или удалите их и нажмите «Послать» ещё раз.");
}

namespace
{
// "5 знаков", "1 знак", "3 знака".
QString characters(int count)
{
    // Russian plural by the last two digits: 11 to 14 take «знаков» (112 знаков); otherwise a last
    // digit of 1 takes «знак» (21 знак), 2 to 4 take «знака» (23 знака), and the rest take
    // «знаков».
    const int tens = count % 100;
    const int ones = count % 10;
    const char* word = (tens >= 11 && tens <= 14) ? "знаков"
                       : ones == 1                ? "знак"
                       : (ones >= 2 && ones <= 4) ? "знака"
                                                  : "знаков";
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(word);
}
} // namespace

QString Feedback::tooLongMessage(const FeedbackInput& input)
{
    struct Input {
        const char* name;
        const QString& text;
        int limit;
    };
    const Input inputs[] = {
        {"Укажите свои данные (город, больница)", input.gorod, store::mail::gorodCharacters},
        {"Врачебная специальность", input.special, store::mail::specialCharacters},
        {"Текст сообщения", input.text, store::mail::textCharacters}};
    QStringList lines;
    for (const Input& i : inputs) {
        // Every character the code page holds is a single UTF-16 unit.
        const int length = int(i.text.size());
        if (length <= i.limit)
            continue;
        QString line = QStringLiteral("Поле «%1»: %2").arg(QString::fromUtf8(i.name), characters(length));
        // Message lines are separated by CR LF, so each break adds two to the length; the note
        // explains why the count is higher than what the user sees.
        if (i.text.contains(QLatin1Char('\n')))
            line += QStringLiteral(" (перенос строки считается за два)");
        // For 1030 characters against a limit of 1000 this reads «не больше 1000 — сократите на
        // 30».
        line += QStringLiteral(", а помещается не больше %1 — сократите на %2.")
                    .arg(i.limit)
                    .arg(length - i.limit);
        lines << line;
    }
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("Сообщение не сохранено: текст не помещается.\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\nИсправьте и нажмите «Послать» ещё раз.");
}

QString Feedback::storeFailureMessage()
{
    return QStringLiteral("Сообщение не удалось сохранить в базе данных программы. Текст остался в окне: "
                          "нажмите «Послать» ещё раз, а если ошибка повторится, перезапустите программу.");
}

void Feedback::storeAndSend(const FeedbackInput& input, FeedbackForm& form)
{
    using Kind = ui::MsgKind;
    // The three inputs are checked as one text, so a character that occurs in several of them is
    // named once.
    const QStringList foreign = unsendableCharacters(input.gorod + input.special + input.text);
    if (!foreign.isEmpty()) {
        m_messages.tell(Kind::Warning, unsendableMessage(foreign));
        return;
    }
    // Length is checked only after the characters pass, so at most one warning is shown per press.
    const QString tooLong = tooLongMessage(input);
    if (!tooLong.isEmpty()) {
        m_messages.tell(Kind::Warning, tooLong);
        return;
    }
    const QString date = store::toDateLiteral(displayDate(QDate::currentDate()));
    // isNull, not isEmpty: a sender set to an empty but non-null string stays empty instead of
    // falling back to the system's identification.
    const QString sender = m_sender.isNull() ? senderIdentification() : m_sender;
    try {
        m_local.execSql(store::mail::insertLines(date, input.gorod, input.special, input.text, sender));
    } catch (const store::DbFailure& e) {
        // A full disk is told in words already.
        if (e.diskFull())
            throw;
        qCWarning(lcExchange).noquote() << "the message cannot be stored:" << e.message();
        // Keeps the native code and replaces the text. Nothing after this runs, so the inputs stay
        // and the form stays open.
        throw store::DbFailure(storeFailureMessage(), e.nativeCode());
    }

    bool sent = false;
    // Asked only after the message is in the queue, so after a No or a failed send it is still
    // there for the next synchronisation.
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
    // Runs on every path that stored the message: the inputs are cleared before the last box, and
    // the form closes after it.
    form.clearInputs();
    // The note that the message will go later appears after a No or a failed send, never after a
    // successful one.
    if (!sent)
        m_messages.tell(
            Kind::Information,
            QStringLiteral("Сообщение сохранено! При синхронизации с интернетом, оно будет отправлено"));
    form.closeForm();
}

} // namespace exchange
