#include "ui/DataGrid.h"

#include "ui/CellHint.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace ui
{

namespace
{

// Text inside a cell stands 2 pixels from its left and right edges and 1
// pixel from its top.
constexpr int textMarginX = 2;
constexpr int textMarginTop = 1;
// How long a cell hint stays up while the mouse rests.
constexpr int hintShowMs = 5000;
// Hints are not wrapped narrower than this, however narrow the cell.
constexpr int minimumHintWidth = 300;
// The indicator column.
constexpr int indicatorWidth = 12;

// The colour the style gives table grid lines.
QColor lineColor(const QWidget* w)
{
    QStyleOption opt;
    opt.initFrom(w);
    return QColor::fromRgba(
        static_cast<QRgb>(w->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, w)));
}

} // namespace

// The listed fields of the result, in the listed order, under the listed titles.
class ColumnListModel : public QAbstractTableModel
{
public:
    explicit ColumnListModel(QObject* parent) : QAbstractTableModel(parent) {}

    void setColumns(const QVector<GridColumn>& columns)
    {
        beginResetModel();
        m_columns = columns;
        remap();
        endResetModel();
    }

    void setSource(QAbstractItemModel* source)
    {
        beginResetModel();
        if (m_source)
            disconnect(m_source, nullptr, this, nullptr);
        m_source = source;
        if (m_source)
            connectSource();
        remap();
        endResetModel();
    }

    QAbstractItemModel* source() const { return m_source; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_source ? 0 : m_source->rowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns.size();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole || !m_source)
            return QVariant();
        const int position = m_positions.value(index.column(), -1);
        if (position < 0)
            return QString();
        const QString text = m_source->data(m_source->index(index.row(), position)).toString();
        const GridColumn& column = m_columns.at(index.column());
        return column.display ? column.display(text) : text;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_columns.at(section).title;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    void remap()
    {
        m_positions.clear();
        for (const GridColumn& column : m_columns) {
            int position = -1;
            if (m_source) {
                for (int i = 0; i < m_source->columnCount(); ++i) {
                    const QString name = m_source->headerData(i, Qt::Horizontal).toString();
                    if (name.compare(column.field, Qt::CaseInsensitive) == 0) {
                        position = i;
                        break;
                    }
                }
            }
            m_positions.append(position);
        }
    }

    void connectSource()
    {
        // Row inserts and removals and changed values pass through; anything
        // else that reshapes the result resets the grid.
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            remap();
            endResetModel();
        });
        connect(m_source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] {
            remap();
            endResetModel();
        });
        connect(m_source, &QAbstractItemModel::columnsAboutToBeInserted, this, [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::columnsInserted, this, [this] {
            remap();
            endResetModel();
        });
        connect(m_source, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::columnsRemoved, this, [this] {
            remap();
            endResetModel();
        });
        connect(m_source, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });
        connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        beginInsertRows(QModelIndex(), first, last);
                });
        connect(m_source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endInsertRows();
        });
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        beginRemoveRows(QModelIndex(), first, last);
                });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endRemoveRows();
        });
        connect(m_source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    if (!m_columns.isEmpty() && topLeft.isValid() && bottomRight.isValid())
                        emit dataChanged(index(topLeft.row(), 0),
                                         index(bottomRight.row(), m_columns.size() - 1));
                });
        connect(m_source, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
            if (orientation != Qt::Horizontal)
                return;
            beginResetModel();
            remap();
            endResetModel();
        });
        connect(m_source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_source = nullptr;
            remap();
            endResetModel();
        });
    }

    QAbstractItemModel* m_source = nullptr;
    QVector<GridColumn> m_columns;
    // Position in the result of each listed field; -1 when the result lacks it.
    QVector<int> m_positions;
};

// Draws a cell: its text wrapped at word boundaries from the top left and cut
// off at the cell's edges, then the column and row lines the grid asks for.
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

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
        painter->fillRect(inner, opt.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

        const QRect text = textRect(opt.rect, columnLines, rowLines);
        painter->setClipRect(inner);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, opt.text);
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
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    void setCurrentRow(int row)
    {
        m_current = row;
        viewport()->update();
    }
    int currentRow() const { return m_current; }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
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

    m_indicatorHeader->setSectionResizeMode(QHeaderView::Fixed);
    m_indicatorHeader->setMinimumSectionSize(0);
    m_indicatorHeader->setVisible(m_indicator);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(8);

    setShowGrid(false);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);

    m_titleFont = font();
    m_titleColor = palette().color(QPalette::ButtonText);

    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::firstRowCurrent);
    connect(titles, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (!m_restoring && section >= 0 && section < m_widths.size())
            m_widths[section] = size;
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!currentIndex().isValid())
            firstRowCurrent();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!currentIndex().isValid())
            firstRowCurrent();
    });
    applyRowHeight();
}

DataGrid::~DataGrid() = default;

void DataGrid::setColumns(const QVector<GridColumn>& columns)
{
    m_columns = columns;
    m_model->setColumns(columns);
    applyWidths();
}

const QVector<GridColumn>& DataGrid::columns() const
{
    return m_columns;
}

void DataGrid::setResult(QAbstractItemModel* result)
{
    m_model->setSource(result);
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
    const QString text = index.data().toString();
    if (text.isEmpty())
        return true;
    if (text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator))
        return false;
    const QRect cell(0, 0, horizontalHeader()->sectionSize(index.column()), rowHeightFor(font(), m_rowLines));
    const QRect area = GridDelegate::textRect(cell, m_columnLines, m_rowLines);
    return QFontMetrics(font()).horizontalAdvance(text) <= area.width();
}

QString DataGrid::hintAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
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
    if (row != before)
        emit currentRowChanged(row);
}

bool DataGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = hintAt(help->pos());
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QRect cell = visualRect(indexAt(help->pos()));
        // The whole text in the cell font, broken into lines at least as wide
        // as the cell; rich text keeps the lines as broken.
        const QFont f = font();
        QStringList lines = wrapText(hint, f, qMax(cell.width(), minimumHintWidth));
        for (QString& line : lines)
            line = line.toHtmlEscaped();
        const QString html =
            QStringLiteral("<p style=\"white-space:pre; font-family:'%1'; font-size:%2pt\">%3</p>")
                .arg(QFontInfo(f).family(), QString::number(f.pointSizeF()),
                     lines.join(QStringLiteral("<br>")));
        // Over the cell from its left edge, just below the mouse pointer: a
        // tip under the pointer would take the mouse from the cell and close.
        // (The tip window stands 2 pixels right of the point it is given.)
        const QPoint at(viewport()->mapToGlobal(cell.topLeft()).x() - 2, help->globalPos().y());
        QToolTip::showText(at, html, viewport(), cell, hintShowMs);
        return true;
    }
    return QTableView::viewportEvent(event);
}

void DataGrid::keyboardSearch(const QString& search)
{
    // Typing changes nothing: neither the data nor the current row.
    Q_UNUSED(search);
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyWidths();
        applyRowHeight();
    }
}

void DataGrid::applyWidths()
{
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
    for (int i = 0; i < m_widths.size() && i < titles->count(); ++i)
        titles->resizeSection(i, m_widths.at(i));
    m_restoring = false;
}

void DataGrid::applyRowHeight()
{
    m_indicatorHeader->setDefaultSectionSize(rowHeightFor(font(), m_rowLines));
}

void DataGrid::firstRowCurrent()
{
    // A reloaded result keeps the widths the user dragged the columns to.
    restoreWidths();
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        const QModelIndex first = m_model->index(0, 0);
        setCurrentIndex(first);
        scrollToTop();
    } else {
        m_indicatorHeader->setCurrentRow(-1);
    }
}

} // namespace ui
