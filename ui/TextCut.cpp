#include "ui/TextCut.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>

namespace ui
{

namespace
{

const QChar ellipsis(0x2026);

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The first line of a text laid out in lines no wider than width, without
// the blanks it ends in.
QString firstLine(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QString first;
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        first = text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    while (!first.isEmpty() && first.back().isSpace())
        first.chop(1);
    return first;
}

// The lowest count in [0, size] for which the text's first count characters
// reach at least to x (size + 1 when none), and the highest for which they
// end at or before x (-1 when none); start is where the text starts.
int firstCountReaching(const QString& text, const QFontMetrics& metrics, int start, int x)
{
    int low = 0;
    int high = text.size() + 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (start + metrics.horizontalAdvance(text.left(middle)) >= x)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int lastCountEndingBy(const QString& text, const QFontMetrics& metrics, int start, int x)
{
    int low = -1;
    int high = text.size();
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (start + metrics.horizontalAdvance(text.left(middle)) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

ShownText firstLineOf(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const qsizetype lineEnd = std::find_if(text.begin(), text.end(), isLineBreak) - text.begin();
    if (lineEnd == text.size() && metrics.horizontalAdvance(text) <= width)
        return {text, 0, false};
    const int room = width - metrics.horizontalAdvance(ellipsis);
    QString first = room > 0 ? firstLine(text.left(lineEnd), font, room) : QString();
    // A character wider than the room on its own is not drawn half.
    if (metrics.horizontalAdvance(first) > room)
        first.clear();
    return {first + ellipsis, 0, true};
}

ShownText seenPart(const QString& text, const QFont& font, int start, int left, int right)
{
    if (text.isEmpty())
        return {text, start, false};
    const QFontMetrics metrics(font);
    const int whole = metrics.horizontalAdvance(text);
    const bool leftCut = start < left;
    const bool rightCut = start + whole > right;
    if (!leftCut && !rightCut)
        return {text, start, false};
    const int dots = metrics.horizontalAdvance(ellipsis);
    // The characters drawn: from the first that starts right of a "…" at the
    // left edge, to the last that leaves room for a "…" at the right edge.
    int first = leftCut ? firstCountReaching(text, metrics, start, left + dots) : 0;
    int last = rightCut ? lastCountEndingBy(text, metrics, start, right - dots) : int(text.size());
    if (first < text.size() && text.at(first).isLowSurrogate())
        ++first;
    if (last > 0 && last < text.size() && text.at(last).isLowSurrogate())
        --last;
    if (last <= first)
        return {QString(ellipsis), qMax(start, left), true};
    QString shown = text.mid(first, last - first);
    if (leftCut)
        shown.prepend(ellipsis);
    if (rightCut)
        shown.append(ellipsis);
    return {shown, start + metrics.horizontalAdvance(text.left(first)) - (leftCut ? dots : 0), true};
}

} // namespace ui
