#pragma once

#include "ui/core/Messages.h"

#include <QString>
#include <QStringList>

namespace store
{
class Query;
}

namespace exchange
{

// What the user typed into the feedback window.
struct FeedbackInput {
    QString gorod;   // own details (town, hospital)
    QString special; // medical speciality, chosen or typed
    QString text;    // the message, lines separated by CR LF
};

// The feedback window's part in storing and sending.
class FeedbackForm
{
public:
    virtual ~FeedbackForm() = default;
    virtual void clearInputs() = 0;
    virtual void closeForm() = 0;
};

// Stores a feedback message in the local queue and, if the user wishes,
// sends the whole queue to the project's server at once.
class Feedback
{
public:
    // local: a query on the local connection; remote: the query that runs
    // statements on the project's server.
    Feedback(store::Query& local, store::Query& remote, ui::Messages& messages);

    // "Послать". Text the tables' code page cannot hold, or longer than its
    // column holds, is not stored: the user is told which characters to
    // change, or which input is too long and by how much, and the form stays
    // open with its inputs. A failure to store the message is not caught: it
    // throws before anything else happened (no question, inputs kept, form
    // open), with words of its own (the database layer's go to the log).
    void storeAndSend(const FeedbackInput& input, FeedbackForm& form);

    // The characters of the text that Windows-1251 cannot hold, each once,
    // in the order they first appear (a character beyond 16 bits whole).
    static QStringList unsendableCharacters(const QString& text);
    // What the user is told about them.
    static QString unsendableMessage(const QStringList& characters);

    // What the user is told about inputs longer than their columns hold
    // (store::mail): for each, its name, its length and how much to cut.
    // Empty when everything fits. Lengths count characters as stored (a
    // line break of the message is two).
    static QString tooLongMessage(const FeedbackInput& input);
    // What the user is told when the message cannot be stored (but for a
    // full disk, which the store tells in words of its own).
    static QString storeFailureMessage();

    // The sender identification stored with the message; the system's unless set.
    void setSender(const QString& sender) { m_sender = sender; }

private:
    store::Query& m_local;
    store::Query& m_remote;
    ui::Messages& m_messages;
    QString m_sender;
};

} // namespace exchange
