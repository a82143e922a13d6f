#pragma once

#include <QFont>
#include <QString>

namespace ui
{

// Where a text that does not fit is cut, and what shows of it.

// A text as a line or cell shows it.
struct ShownText {
    // What is drawn: the whole text, or the part that shows with "…" where
    // the text is cut.
    QString text;
    // Where the drawn text starts (lines of a list only).
    int x = 0;
    bool cut = false;
};

// A cell one text line high, its text wrapped at word boundaries (inside a
// word only where the word alone is too wide): the whole text when it is one
// line no wider than width pixels in font; otherwise its first line, ended
// by "…", together no wider than width. A text with a line break never shows
// whole.
ShownText firstLineOf(const QString& text, const QFont& font, int width);

// A line of text that starts at start and is seen between left and right
// (all in pixels along the line): the whole line when it lies between them;
// otherwise the part seen, with "…" at the edge where it is cut (at both when
// the line was scrolled past the left edge and still runs past the right),
// each character at its own place.
ShownText seenPart(const QString& text, const QFont& font, int start, int left, int right);

} // namespace ui
