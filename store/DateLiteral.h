#pragma once

#include <QString>

namespace store
{

// Turns a display date dd.mm.yyyy into the statement literal yyyy-mm-dd. Only
// the third character is looked at: when it is a full stop, characters 7-10,
// "-", 4-5, "-", 1-2 are taken (whatever they are, anything after the tenth
// dropped); any other text is returned unchanged. A text that is too short
// for some of those positions simply contributes the characters it has.
QString toDateLiteral(const QString& text);

} // namespace store
