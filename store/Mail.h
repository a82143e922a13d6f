#pragma once

#include <QString>
#include <QStringList>

// The statements on the feedback queue `mail`: the local queue and, on the
// project's server, the messages received. Every value goes in through
// sqlText(), whatever it holds.
namespace store::mail
{

// The longest text each column the feedback window fills holds, in
// characters (the tables' code page has one byte a character; TEXT holds
// 65,535 bytes): the same in the local queue and on the project's server,
// as db/schema.sql and server/schema.sql declare them (tests/store/tst_schema
// compares the three). A longer text would be refused by the server.
constexpr int gorodCharacters = 255;
constexpr int specialCharacters = 255;
constexpr int textCharacters = 65535;

// The insert of one message, two lines: the column list, then the values.
// An empty date is written as NULL.
QStringList insertLines(const QString& date, const QString& gorod, const QString& special,
                        const QString& text, const QString& dr);

// Every queued message; positions 1 to 5 are date_, gorod, special, text_, dr.
QString queueStatement();

// Empties the queue.
QString clearStatement();

} // namespace store::mail
