#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QAbstractItemView;

namespace ui
{

// The hint of a cut text: when the mouse rests on a line or a cell of an item
// view whose text does not fit in what is visible of it, the whole text is
// shown wrapped in a tooltip; a text shown whole gets no hint.
//
// Installs itself on the view's viewport and lives as long as the view.
void installCellHint(QAbstractItemView* view);

// The text broken between words (inside a word only where the word alone is
// too wide) into lines no wider than width pixels in font.
QStringList wrapText(const QString& text, const QFont& font, int width);

// Whether the text of the item at the view's position is cut: wider than its
// cell, or partly outside the visible part of the view.
bool textIsCut(const QAbstractItemView* view, const QPoint& position);

// The tooltip text of the hint for a text: its wrapped lines, kept as broken.
QString hintText(const QString& text, int width);

} // namespace ui
