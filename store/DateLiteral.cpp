#include "store/DateLiteral.h"

namespace store
{

QString toDateLiteral(const QString& text)
{
    if (text.size() < 3 || text.at(2) != QLatin1Char('.'))
        return text;
    // QString::mid() yields the part that exists, so a short text never reads past its end.
    return text.mid(6, 4) + QLatin1Char('-') + text.mid(3, 2) + QLatin1Char('-') + text.mid(0, 2);
}

} // namespace store
