/*
 * Escapes text for SQL string literals and keeps it within the server's cp1251 repertoire. It also
 * builds the parenthesised value lists of inserts. The byte table is the single source: the
 * character-to-byte table and the membership set are both built from it lazily, once. sqlText()
 * first narrows the text to the repertoire and then escapes it, and likeText(), quoted(),
 * dateValue() and valueList() all go through it.
 */
#include "store/SqlText.h"

#include <bitset>
#include <vector>

namespace store
{

namespace
{

// The Windows-1251 code page as MariaDB's cp1251 converts it: the Unicode
// character of every byte, measured on the server. 0xFFFF: the byte holds no
// character there. That is 0x98, which other Windows-1251 tables (Qt's among
// them) map to U+0098; the server refuses U+0098 beside a cp1251 column.
constexpr char16_t noCharacter = 0xFFFF;
// Indexed by byte value; both lookups below are derived from this table, so a changed entry
// changes them too.
constexpr char16_t cp1251[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, // 00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F, // 08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, // 10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F, // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F, // 78
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFF, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// The Unicode characters that cp1251 holds.
const std::bitset<0x10000>& cp1251Characters()
{
    // Built on the first call only; the initialisation of a function-local static runs once, even
    // with several threads.
    static const std::bitset<0x10000> held = [] {
        std::bitset<0x10000> set;
        for (char16_t c : cp1251) {
            // Without this test, U+FFFF itself would count as held.
            if (c != noCharacter)
                set.set(c);
        }
        return set;
    }();
    return held;
}

} // namespace

int cp1251Byte(char16_t c)
{
    // qint16 holds -1 beside 0..255; the 65536 entries cover every possible char16_t.
    static const std::vector<qint16> bytes = [] {
        std::vector<qint16> table(0x10000, -1);
        // Bytes go in ascending order, so if two bytes held one character the higher byte would
        // win.
        for (int b = 0; b < 256; ++b) {
            if (cp1251[b] != noCharacter)
                table[cp1251[b]] = qint16(b);
        }
        return table;
    }();
    // A char16_t never exceeds 0xFFFF, so the index is always in range.
    return bytes[c];
}

QChar cp1251Char(unsigned char byte)
{
    return cp1251[byte] == noCharacter ? QChar(QChar::ReplacementCharacter) : QChar(cp1251[byte]);
}

bool inCp1251(char32_t c)
{
    // The range test must come first: std::bitset::test throws std::out_of_range for a position of
    // 0x10000 or more, and && skips the call.
    return c < 0x10000 && cp1251Characters().test(c);
}

QString cp1251Repertoire(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A surrogate is never in the set, so each half of a pair, or a lone one, falls through to
        // the "?" below.
        if (inCp1251(c.unicode())) {
            out += c;
            continue;
        }
        // A character beyond the 16-bit range (a surrogate pair) becomes one "?".
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            ++i;
        // A lone surrogate also becomes one "?"; for example "a" + U+1F600 + "b" (four UTF-16
        // units) gives "a?b".
        out += QLatin1Char('?');
    }
    return out;
}

QString sqlText(const QString& value)
{
    // The narrowing comes first, so the ASCII escape sequences added below are never touched by
    // it.
    const QString text = cp1251Repertoire(value);
    QString out;
    // Only an estimate of the growth; the string grows further as needed.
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
            // Everything else passes unchanged, "%" and "_" among them.
            out += c;
        }
    }
    return out;
}

QString likeText(const QString& value)
{
    QString pattern = value;
    // Backslashes are doubled here and doubled again by sqlText(). For example, a\b becomes a\\\\b
    // in the statement; the literal reads back as a\\b, which LIKE matches as a single backslash.
    pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return sqlText(pattern);
}

QString quoted(const QString& value)
{
    return QLatin1Char('"') + sqlText(value) + QLatin1Char('"');
}

QString dateValue(const QString& date)
{
    // An empty text gives the bare word NULL, without quotes.
    return date.isEmpty() ? QStringLiteral("NULL") : quoted(date);
}

QString literalList(const QStringList& literals)
{
    // The literals are joined as given, with no escaping; for example {1, "a"} gives ( 1, "a").
    return QStringLiteral("( ") + literals.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString valueList(const QStringList& values)
{
    // For example {"a", "b"} gives ( "a", "b"); an empty list gives ( "" ).
    QString out = QStringLiteral("( \"");
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("\", \"");
        out += sqlText(values.at(i));
    }
    return out + QStringLiteral("\")");
}

} // namespace store
