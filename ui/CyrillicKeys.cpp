#include "ui/CyrillicKeys.h"

namespace ui
{

namespace
{

// Key by key: what the US layout gives, and what the Russian layout gives on the same key.
constexpr char16_t usLayout[] = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.`/"
                                u"QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~?";
constexpr char16_t ruLayout[] = u"йцукенгшщзхъфывапролджэячсмитьбюё."
                                u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ,";
static_assert(sizeof(usLayout) == sizeof(ruLayout), "one Russian character per key");

} // namespace

QString cyrillicForLatinKey(const QString& text)
{
    if (text.size() != 1)
        return QString();
    const char16_t c = text.at(0).unicode();
    for (std::size_t i = 0; i + 1 < sizeof(usLayout) / sizeof(usLayout[0]); ++i) {
        if (usLayout[i] == c)
            return QString(QChar(ruLayout[i]));
    }
    return QString();
}

} // namespace ui
