#pragma once

// What a screen reader finds in a window, read through Qt's own
// accessibility interfaces: the tree that Qt's AT-SPI bridge hands to screen
// readers on Linux.
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QMetaEnum>
#include <QStringList>
#include <QWidget>

namespace accessible
{

inline QString describe(QAccessibleInterface* node)
{
    const QString role =
        QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role()));
    const QObject* object = node->object();
    return role + QLatin1Char(' ') +
           (object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
                         object->objectName()
                   : QStringLiteral("(item)"));
}

inline void walk(QAccessibleInterface* node, QStringList& unnamed, int depth = 0)
{
    if (!node || depth > 40)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    // The items of lists and grids are what they hold, an empty line too
    // (read as blank); itemTexts() reads them.
    const QAccessible::Role role = node->role();
    const bool item = role == QAccessible::ListItem || role == QAccessible::Cell ||
                      role == QAccessible::TreeItem || role == QAccessible::Row ||
                      role == QAccessible::ColumnHeader || role == QAccessible::RowHeader;
    if (state.focusable && !item && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), unnamed, depth + 1);
}

// The focusable controls of a shown window that have no name, each as its
// role, class and object name; empty when every one is named. Items of lists
// and grids are not controls.
inline QStringList unnamedFocusable(QWidget* window)
{
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

// The name of a control as a screen reader reads it.
inline QString nameOf(QWidget* control)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    return node ? node->text(QAccessible::Name) : QString();
}

// What a screen reader reads of a list's items or a table's cells (row by
// row, the cells of a row joined by " | ").
inline QStringList itemTexts(QWidget* view)
{
    QStringList texts;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(view);
    if (!node)
        return texts;
    if (QAccessibleTableInterface* table = node->tableInterface()) {
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column) {
                QAccessibleInterface* cell = table->cellAt(row, column);
                cells << (cell ? cell->text(QAccessible::Name) : QString());
            }
            texts << cells.join(QStringLiteral(" | "));
        }
        return texts;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* item = node->child(i);
        if (item && item->role() == QAccessible::ListItem)
            texts << item->text(QAccessible::Name);
    }
    return texts;
}

} // namespace accessible
