#pragma once

#include <QString>

namespace ui
{

// The Russian letter that the same physical key gives on the Russian (ЙЦУКЕН)
// layout, for the text a key produces on the US layout.
//
// Latin letters map to the letter of the same key ("q" -> "й", "Q" -> "Й"), and
// so do the punctuation keys that carry letters on the Russian layout:
//   [ ] ; ' , . `   ->  х ъ ж э б ю ё
//   { } : " < > ~   ->  Х Ъ Ж Э Б Ю Ё
// The "/" key gives "." and with Shift "," as it does on the Russian layout.
// Any other text (digits, other punctuation, Cyrillic already, more than one
// character) has no mapping: the result is empty and the text stays as it is.
QString cyrillicForLatinKey(const QString& text);

} // namespace ui
