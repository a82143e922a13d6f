#pragma once

#include "ui/ColumnListModel.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTableView>
#include <QVector>

class QAbstractItemModel;

namespace ui
{

class GridDelegate;
class IndicatorHeader;

// A read-only grid over a result, declared by a column list: only the listed
// fields are shown, in the listed order, under the listed titles. The result
// is any table model whose horizontal header names its fields
// (store::ResultModel); field names are matched without regard to case.
//
// Look: a column is as wide as its width in "0" characters of the cell font
// plus 4 pixels, or its title in the title font plus 4 when that is wider.
// Rows are one text line high (the height of "W" in the cell font plus 2,
// plus 1 for the row line when row lines are drawn). Cell text is wrapped at
// word boundaries within the cell and shows its first line; a text that does
// not fit ends in "…" where it is cut, and when the mouse rests on its cell
// the cell hint (CellHint.h) shows the whole text, wrapped, in the cell font
// on the tooltip colours.
//
// Behaviour: columns are resized by dragging the dividers between the
// titles; Tab and Shift+Tab move from cell to cell; typing, Insert and Delete
// change nothing. After the result is (re)loaded the first row is current.
// Options: a row indicator column (a black arrow at the current row), column
// lines, row lines, the titles' font and colour.
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const;
    // The result shown; the caller keeps ownership.
    void setResult(QAbstractItemModel* result);
    QAbstractItemModel* result() const;

    void setIndicator(bool on);
    bool indicator() const;
    void setColumnLines(bool on);
    bool columnLines() const;
    void setRowLines(bool on);
    bool rowLines() const;
    void setTitleFont(const QFont& font);
    QFont titleFont() const;
    void setTitleColor(const QColor& color);
    QColor titleColor() const;

    // The current row of the result (-1 with no rows). Setting it keeps the
    // current column and scrolls the row into view.
    int currentRow() const;
    void setCurrentRow(int row);

    // The width rule of a column, in pixels.
    static int columnWidth(int widthInChars, const QString& title, const QFont& cellFont,
                           const QFont& titleFont);
    // The height of a row, in pixels.
    static int rowHeightFor(const QFont& cellFont, bool rowLines);

    // Whether a cell's text fits inside it on one line (and shows whole).
    bool textFits(const QModelIndex& index) const;
    // The hint for the cell under a point of the viewport: the cell's whole
    // text when it does not fit, otherwise empty.
    QString hintAt(const QPoint& viewportPos) const;

signals:
    void currentRowChanged(int row);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyboardSearch(const QString& search) override;
    void changeEvent(QEvent* event) override;

private:
    void applyWidths();
    void restoreWidths();
    void applyRowHeight();
    void firstRowCurrent();

    QVector<GridColumn> m_columns;
    ColumnListModel* m_model = nullptr;
    GridDelegate* m_delegate = nullptr;
    IndicatorHeader* m_indicatorHeader = nullptr;
    QFont m_titleFont;
    QColor m_titleColor;
    bool m_indicator = false;
    bool m_columnLines = true;
    bool m_rowLines = true;
    // Column widths in pixels: by the width rule, or as the user dragged them.
    QVector<int> m_widths;
    bool m_restoring = false;
};

} // namespace ui
