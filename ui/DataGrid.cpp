/*
 * A QTableView that shows the listed columns of a result through a ColumnListModel, draws each
 * cell with GridDelegate (first line only, optional one-pixel grid lines) and marks the current
 * row with an arrow in IndicatorHeader. Column widths come from a width in characters and the
 * title font and are kept in m_widths, which also records the user's drags and is reapplied after
 * the model resets. Row height follows the font and the row lines. The first row becomes current
 * after a reset and whenever the current cell is lost, and currentRowChanged is sent only when the
 * row itself changes.
 */
#include "ui/DataGrid.h"

#include "ui/CellHint.h"
#include "ui/CellTextDelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPolygon>

namespace ui
{

namespace
{

// Text inside a cell stands 2 pixels from its left and right edges and 1
// pixel from its top.
constexpr int textMarginX = 2;
// Used only by textRect, so paint and the cut test use the same text area.
constexpr int textMarginTop = 1;
// The indicator column.
constexpr int indicatorWidth = 12;

// The colour the style gives table grid lines.
QColor lineColor(const QWidget* w)
{
    // The style hint returns the colour as an integer, read back as an RGBA value.
    QStyleOption opt;
    opt.initFrom(w);
    return QColor::fromRgba(
        static_cast<QRgb>(w->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, w)));
}

} // namespace

// Draws a cell: its text wrapped at word boundaries from the top left, its
// first line shown, ended by "…" when the text goes on (firstLineOf); then the
// column and row lines the grid asks for.
class GridDelegate : public CellTextDelegate
{
public:
    // Parented to the grid, which it asks for the line settings at each paint and measure.
    explicit GridDelegate(DataGrid* grid) : CellTextDelegate(grid), m_grid(grid) {}

    ShownText shownIn(const QString& text, const QFont& font, const QRect& cell) const
    {
        // Only the width of the text area matters to firstLineOf.
        return firstLineOf(text, font, textRect(cell, m_grid->columnLines(), m_grid->rowLines()).width());
    }

    // The hint and textIsCut measure exactly what paint draws.
    ShownText shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        return shownIn(opt.text, opt.font, opt.rect);
    }

    // One pixel on the right and bottom is kept for the lines. A 100×20 cell at the origin with
    // both lines gives text from x 2 to 96 (95 wide), from y 1.
    static QRect textRect(const QRect& cell, bool columnLines, bool rowLines)
    {
        QRect inner = cell;
        if (columnLines)
            inner.setRight(inner.right() - 1);
        if (rowLines)
            inner.setBottom(inner.bottom() - 1);
        return inner.adjusted(textMarginX, textMarginTop, -textMarginX, 0);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const bool columnLines = m_grid->columnLines();
        const bool rowLines = m_grid->rowLines();
        // Disabled wins over active; an enabled cell in a window without focus uses the inactive
        // group.
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
        const bool selected = opt.state & QStyle::State_Selected;

        painter->save();
        QRect inner = opt.rect;
        if (columnLines)
            inner.setRight(inner.right() - 1);
        if (rowLines)
            inner.setBottom(inner.bottom() - 1);
        // Only the inner area is filled, so the pixels kept for lines are not painted over.
        painter->fillRect(inner, opt.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

        const QRect text = textRect(opt.rect, columnLines, rowLines);
        // The clip keeps long text off the line pixels and the next cell.
        painter->setClipRect(inner);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          shownIn(opt.text, opt.font, opt.rect).text);
        // Clipping is turned off so the lines can use the cell's last column and row of pixels,
        // outside the inner area.
        painter->setClipping(false);

        painter->setPen(lineColor(m_grid));
        if (columnLines)
            painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        if (rowLines)
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        painter->restore();
    }

private:
    DataGrid* m_grid;
};

// The row indicator: a narrow column left of the cells with a black arrow at
// the current row.
class IndicatorHeader : public QHeaderView
{
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        // Neither clickable nor highlighted, so the header only shows the arrow.
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    void setCurrentRow(int row)
    {
        m_current = row;
        // Repainting the viewport moves the arrow at once.
        viewport()->update();
    }
    int currentRow() const { return m_current; }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // Always 12 pixels wide, whatever the base class suggests for the row numbers.
        size.setWidth(indicatorWidth);
        return size;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        // No row numbers are drawn, only the header's frame.
        opt.text.clear();
        // The style may leave a clip behind: the arrow is drawn on a fresh state.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        if (logicalIndex == m_current) {
            painter->save();
            // A right-pointing triangle, centred in the section.
            const int h = qMin(8, rect.height() - 2);
            const int w = h / 2 + 1;
            const QPoint c = rect.center();
            const int left = c.x() - w / 2;
            const int top = c.y() - h / 2;
            const QPolygon arrow({QPoint(left, top), QPoint(left + w, top + h / 2), QPoint(left, top + h)});
            // Without antialiasing the small arrow keeps hard edges.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(Qt::black);
            painter->setBrush(Qt::black);
            painter->drawPolygon(arrow);
            painter->restore();
        }
    }

private:
    int m_current = -1;
};

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    m_indicatorHeader = new IndicatorHeader(this);
    setVerticalHeader(m_indicatorHeader);
    m_model = new ColumnListModel(this);
    setModel(m_model);
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    // The GridDelegate is set first, so installCellHint finds a CellTextDelegate and keeps it.
    installCellHint(this);

    m_indicatorHeader->setSectionResizeMode(QHeaderView::Fixed);
    // A zero minimum lets each row take exactly the height rowHeightFor gives, however small the
    // font.
    m_indicatorHeader->setMinimumSectionSize(0);
    m_indicatorHeader->setVisible(m_indicator);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(8);

    // GridDelegate draws the lines itself, so the table's own grid is off.
    setShowGrid(false);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab moves from cell to cell instead of leaving the grid.
    setTabKeyNavigation(true);
    // A scroll bar only where the columns are wider than the grid.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);

    // Title font and colour start as the grid's own, so the getters have values before any setter.
    m_titleFont = font();
    m_titleColor = palette().color(QPalette::ButtonText);

    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::firstRowCurrent);
    // resizeSection in restoreWidths also emits this signal; m_restoring keeps those sizes from
    // being recorded as drags.
    connect(titles, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (!m_restoring && section >= 0 && section < m_widths.size())
            m_widths[section] = size;
    });
    // Rows arriving in an empty grid, or the current row removed, make the first row current.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!currentIndex().isValid())
            firstRowCurrent();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!currentIndex().isValid())
            firstRowCurrent();
    });
    // The indicator header exists by now, which applyRowHeight needs.
    applyRowHeight();
}

DataGrid::~DataGrid() = default;

void DataGrid::setColumns(const QVector<GridColumn>& columns)
{
    m_columns = columns;
    m_model->setColumns(columns);
    // New columns start again from their character widths, discarding dragged widths.
    applyWidths();
}

const QVector<GridColumn>& DataGrid::columns() const
{
    return m_columns;
}

void DataGrid::setResult(QAbstractItemModel* result)
{
    m_model->setSource(result);
    // A new source resets the model, so the stored widths are laid on its new sections.
    restoreWidths();
}

QAbstractItemModel* DataGrid::result() const
{
    return m_model->source();
}

void DataGrid::setIndicator(bool on)
{
    m_indicator = on;
    m_indicatorHeader->setVisible(on);
}

bool DataGrid::indicator() const
{
    return m_indicator;
}

void DataGrid::setColumnLines(bool on)
{
    m_columnLines = on;
    // Each column gets one pixel more for its line; the recomputation also drops dragged widths.
    applyWidths();
    viewport()->update();
}

bool DataGrid::columnLines() const
{
    return m_columnLines;
}

void DataGrid::setRowLines(bool on)
{
    m_rowLines = on;
    // One pixel more per row for the line.
    applyRowHeight();
    viewport()->update();
}

bool DataGrid::rowLines() const
{
    return m_rowLines;
}

void DataGrid::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    horizontalHeader()->setFont(font);
    applyWidths();
}

QFont DataGrid::titleFont() const
{
    return m_titleFont;
}

void DataGrid::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    // Only the header's palette changes, so the cells keep their text colour.
    QPalette pal = horizontalHeader()->palette();
    pal.setColor(QPalette::ButtonText, color);
    horizontalHeader()->setPalette(pal);
}

QColor DataGrid::titleColor() const
{
    return m_titleColor;
}

int DataGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    // A row out of range is ignored; the current column is kept, or 0 when nothing is current.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex target = m_model->index(row, qMax(0, column));
    setCurrentIndex(target);
    scrollTo(target);
}

int DataGrid::columnWidth(int widthInChars, const QString& title, const QFont& cellFont,
                          const QFont& titleFont)
{
    // A string of zeros as long as the width in characters, plus 4. With 7-pixel digits and width
    // 10, cells need 74; a 50-pixel title needs 54; the wider, 74, wins.
    const int cells =
        QFontMetrics(cellFont).horizontalAdvance(QString(qMax(0, widthInChars), QLatin1Char('0'))) + 4;
    const int titled = QFontMetrics(titleFont).horizontalAdvance(title) + 4;
    return qMax(cells, titled);
}

int DataGrid::rowHeightFor(const QFont& cellFont, bool rowLines)
{
    // The height of "W" is the font's line height.
    return QFontMetrics(cellFont).height() + 2 + (rowLines ? 1 : 0);
}

bool DataGrid::textFits(const QModelIndex& index) const
{
    if (!index.isValid())
        return true;
    // Measured on a cell at the origin with the column's width and the standard row height, so the
    // answer does not depend on scrolling; the grid's font is used, not the model's.
    const QRect cell(0, 0, horizontalHeader()->sectionSize(index.column()), rowHeightFor(font(), m_rowLines));
    return !m_delegate->shownIn(index.data().toString(), font(), cell).cut;
}

QString DataGrid::hintAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    // Empty when no cell is under the point or its text fits.
    if (!index.isValid() || textFits(index))
        return QString();
    return index.data().toString();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    const int row = current.isValid() ? current.row() : -1;
    const int before = previous.isValid() ? previous.row() : -1;
    if (m_indicatorHeader)
        m_indicatorHeader->setCurrentRow(row);
    // Moving to another column of the same row sends no signal.
    if (row != before)
        emit currentRowChanged(row);
}

void DataGrid::keyboardSearch(const QString& search)
{
    // Typing changes nothing: neither the data nor the current row.
    Q_UNUSED(search);
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // A new font recomputes widths, dropping dragged ones, and the row height.
    if (event->type() == QEvent::FontChange) {
        applyWidths();
        applyRowHeight();
    }
}

void DataGrid::applyWidths()
{
    // Rebuilt in column order, one entry per listed column.
    m_widths.clear();
    for (const GridColumn& column : m_columns)
        m_widths.append(columnWidth(column.width, column.title, font(), m_titleFont) +
                        (m_columnLines ? 1 : 0));
    restoreWidths();
}

void DataGrid::restoreWidths()
{
    QHeaderView* titles = horizontalHeader();
    m_restoring = true;
    // Limited by both counts, so widths for columns the header lacks wait for a later restore.
    for (int i = 0; i < m_widths.size() && i < titles->count(); ++i)
        titles->resizeSection(i, m_widths.at(i));
    m_restoring = false;
}

void DataGrid::applyRowHeight()
{
    // Rows take their height from the vertical header's default section size.
    m_indicatorHeader->setDefaultSectionSize(rowHeightFor(font(), m_rowLines));
}

void DataGrid::firstRowCurrent()
{
    // A reloaded result keeps the widths the user dragged the columns to.
    restoreWidths();
    // A current index needs both a row and a column; otherwise the arrow is cleared.
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        const QModelIndex first = m_model->index(0, 0);
        setCurrentIndex(first);
        scrollToTop();
    } else {
        m_indicatorHeader->setCurrentRow(-1);
    }
}

} // namespace ui
