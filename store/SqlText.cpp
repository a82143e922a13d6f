#include "store/SqlText.h"

#include <QStringEncoder>

namespace store
{

QString cp1251Repertoire(const QString& value)
{
    QStringEncoder whole("windows-1251");
    const QByteArray encoded = whole.encode(value);
    if (!whole.hasError())
        return value;

    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        int len = (value.at(i).isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
        const QString piece = value.mid(i, len);
        QStringEncoder one("windows-1251");
        const QByteArray bytes = one.encode(piece);
        out += one.hasError() ? QStringLiteral("?") : piece;
        i += len - 1;
    }
    return out;
}

QString sqlText(const QString& value)
{
    const QString text = cp1251Repertoire(value);
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0x1a:
            out += QLatin1String("\\Z");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString likeText(const QString& value)
{
    QString pattern = value;
    pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return sqlText(pattern);
}

QString valueList(const QStringList& values)
{
    QString out = QStringLiteral("( \"");
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("\", \"");
        out += sqlText(values.at(i));
    }
    return out + QStringLiteral("\")");
}

} // namespace store
