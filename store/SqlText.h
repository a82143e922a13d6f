#pragma once

#include <QString>
#include <QStringList>

namespace store
{

// Values are put into statements as literals between quote characters. These
// functions make a text safe for that: whatever the user typed, the statement
// keeps its meaning and does not fail because of a quote or a backslash.

// The text of a string literal (between "..." or '...'): backslash, both quote
// characters, NUL, line breaks and Ctrl-Z are escaped. Characters that the
// tables' code page (Windows-1251) cannot hold become "?", so the server never
// refuses the statement for its character set.
QString sqlText(const QString& value);

// The text of a LIKE pattern inside a string literal. "%" and "_" stay
// wildcards; a backslash matches a backslash.
QString likeText(const QString& value);

// The values of an insert: ( "a", "b", ... ), every value through sqlText().
QString valueList(const QStringList& values);

// A value between double quotes, through sqlText(): "a".
QString quoted(const QString& value);

// A date value of an insert: the literal between double quotes, or NULL for
// an empty text (a date that is not known: a news item without one, a queued
// message whose date reads back empty), which no server refuses.
QString dateValue(const QString& date);

// The values of an insert already written as literals: ( a, b, ... ).
QString literalList(const QStringList& literals);

// Whether the tables' code page holds the character, exactly as the server's
// cp1251 does (which has no character at 0x98).
bool inCp1251(char32_t c);

// Replaces every character outside the server's cp1251 with "?".
QString cp1251Repertoire(const QString& value);

// The byte of a character in the server's cp1251, -1 for none.
int cp1251Byte(char16_t c);
// The character of a byte of the server's cp1251 (U+FFFD for 0x98, which
// holds none).
QChar cp1251Char(unsigned char byte);

} // namespace store
