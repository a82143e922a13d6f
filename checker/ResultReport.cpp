#include "checker/ResultReport.h"

#include "ui/Window.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <vector>

namespace checker
{

namespace
{

// Geometry of the bands and their elements, in millimetres. Element positions
// are from the left page margin and the top of their band.
constexpr double pageWidth = 210.0;
constexpr double pageHeight = 297.0;
constexpr double pageMargin = 6.35;

constexpr double ppHeaderBand1Height = 34.925;
constexpr double ppFooterBand1Height = 13.229;

struct Element {
    double left;
    double top;
    double width;
    double height;
    double pointSize;
};

namespace geometry
{
constexpr Element ppLabel1{34.660, 19.050, 130.440, 5.821, 14};
constexpr Element ppMemo1{10.848, 3.440, 178.330, 8.731, 12};
constexpr Element ppSystemVariable1{8.202, 3.175, 28.310, 4.763, 12};
constexpr Element ppLabel2{178.594, 2.117, 13.494, 1.852, 5};
constexpr Element ppLabel3{178.594, 5.292, 13.758, 1.852, 5};
} // namespace geometry

// "Arial Cyr" is not found on this system; Liberation Sans has Arial's
// letter widths and Cyrillic letters.
QFont reportFont(double pointSize)
{
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

// Millimetres to the device's own units.
class Millimetres
{
public:
    explicit Millimetres(const QPaintDevice& device)
        : m_x(device.logicalDpiX() / 25.4), m_y(device.logicalDpiY() / 25.4)
    {
    }

    double x(double mm) const { return mm * m_x; }
    double y(double mm) const { return mm * m_y; }
    QRectF rect(const Element& e, double bandTop) const
    {
        return QRectF(x(e.left), y(bandTop + e.top), x(e.width), y(e.height));
    }

private:
    double m_x;
    double m_y;
};

void paintText(QPainter& painter, const Millimetres& mm, const Element& e, double bandTop,
               const QString& text)
{
    painter.setFont(reportFont(e.pointSize));
    painter.drawText(mm.rect(e, bandTop),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// The memo's lines, each broken into printed lines for the memo's width:
// between words, and inside a word only where the word alone is too wide.
std::vector<std::unique_ptr<QTextLayout>> layoutMemo(const QStringList& lines, const QFont& font,
                                                     QPaintDevice& device, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);

    std::vector<std::unique_ptr<QTextLayout>> layouts;
    layouts.reserve(lines.size());
    for (const QString& text : lines) {
        auto layout = std::make_unique<QTextLayout>(text, font, &device);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// The preview for the keyboard and any screen: "Печать" first on the tool
// bar, where no narrow window hides it, and on Ctrl+P; every tool button
// reached by Tab and pressed by Enter or Space; the boxes named for a screen
// reader; the window as large as the screen allows, kept on it.
void prepare(QPrintPreviewDialog& dialog)
{
    auto* toolbar = dialog.findChild<QToolBar*>();
    auto* pages = dialog.findChild<QPrintPreviewWidget*>();
    if (!toolbar || !pages)
        return;
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    QAction* print = nullptr;
    for (QAction* action : toolbar->actions())
        if (action->text() == printText)
            print = action;
    if (!print && !toolbar->actions().isEmpty())
        print = toolbar->actions().last();
    if (print) {
        QAction* first = toolbar->actions().first();
        if (first != print) {
            toolbar->insertAction(first, print);
            toolbar->insertSeparator(first);
        }
        print->setShortcut(QKeySequence::Print);
    }

    // Tab: the pages (their view takes the focus), then the tool bar from the left.
    QWidget* previous = pages;
    for (QWidget* child : pages->findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::TabFocus) {
            previous = child;
            break;
        }
    }
    // The focus starts there, so that the first Tab reaches "Печать".
    previous->setFocus(Qt::OtherFocusReason);
    for (QAction* action : toolbar->actions()) {
        QWidget* control = toolbar->widgetForAction(action);
        if (!control || action->isSeparator())
            continue;
        if (auto* button = qobject_cast<QToolButton*>(control))
            button->setFocusPolicy(Qt::TabFocus);
        // The page number's box stands inside a widget of its own.
        if (!(control->focusPolicy() & Qt::TabFocus)) {
            for (QWidget* child : control->findChildren<QWidget*>()) {
                if (child->focusPolicy() & Qt::TabFocus) {
                    control = child;
                    break;
                }
            }
        }
        if (control->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }

    pages->setAccessibleName(QStringLiteral("Страницы отчета"));
    for (QWidget* child : pages->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->setAccessibleName(pages->accessibleName());
    if (auto* zoom = toolbar->findChild<QComboBox*>()) {
        // On Linux a screen reader reads a combo box's text as its name: what
        // it is comes with it as its description.
        zoom->setAccessibleName(QStringLiteral("Масштаб"));
        zoom->setAccessibleDescription(zoom->accessibleName());
        if (zoom->lineEdit())
            zoom->lineEdit()->setAccessibleName(zoom->accessibleName());
        for (QLineEdit* edit : toolbar->findChildren<QLineEdit*>())
            if (edit != zoom->lineEdit())
                edit->setAccessibleName(QStringLiteral("Номер страницы"));
    }

    ui::pressButtonsOnEnter(&dialog);
    // As tall as the screen, as wide as the tool bar: placed as every
    // window is, it is then made to fit the screen.
    if (QScreen* screen = dialog.screen())
        dialog.resize(qMax(toolbar->sizeHint().width(), 800), screen->availableGeometry().height());
    ui::placeWhenShown(&dialog);
}

} // namespace

QString ResultReport::dateText(const QDate& date, const QLocale& locale)
{
    // Month names are listed capitalised, as the desktop's own calendars show
    // them ("Декабрь", not "декабрь"); the name also opens the footer line.
    QString month = locale.standaloneMonthName(date.month(), QLocale::LongFormat);
    if (!month.isEmpty())
        month.replace(0, 1, locale.toUpper(month.left(1)));
    return QStringLiteral("%1 %2, %3").arg(month).arg(date.day()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

void ResultReport::setupPage(QPagedPaintDevice& device)
{
    const QPageSize paper(QSizeF(pageWidth, pageHeight), QPageSize::Millimeter, QString(),
                          QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(paper, QPageLayout::Portrait,
                                     QMarginsF(pageMargin, pageMargin, pageMargin, pageMargin),
                                     QPageLayout::Millimeter));
}

int ResultReport::paint(QPagedPaintDevice& device, const QStringList& lines, const QDate& date,
                        const QLocale& locale)
{
    setupPage(device);

    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);

    // The painter's origin is the top left corner inside the margins.
    const Millimetres mm(device);
    const double printableHeight = device.pageLayout().paintRect(QPageLayout::Millimeter).height();
    const double footerTop = printableHeight - ppFooterBand1Height;
    const QString footerDate = dateText(date, locale);

    const auto paintBands = [&] {
        paintText(painter, mm, geometry::ppLabel1, 0, reportTitle);
        paintText(painter, mm, geometry::ppSystemVariable1, footerTop, footerDate);
        paintText(painter, mm, geometry::ppLabel2, footerTop, reportProgramLabel);
        paintText(painter, mm, geometry::ppLabel3, footerTop, reportCompanyLabel);
    };

    const QFont memoFont = reportFont(geometry::ppMemo1.pointSize);
    const double emptyLineHeight = QFontMetricsF(memoFont, &device).height();
    const auto layouts = layoutMemo(lines, memoFont, device, mm.x(geometry::ppMemo1.width));

    // The detail band starts below the first page's header; on the following
    // pages the memo goes on at the top of the detail area.
    const double memoLeft = mm.x(geometry::ppMemo1.left);
    const double detailTop = mm.y(ppHeaderBand1Height);
    const double detailBottom = mm.y(footerTop);
    double y = mm.y(ppHeaderBand1Height + geometry::ppMemo1.top);
    int pages = 1;
    paintBands();
    painter.setFont(memoFont);

    const auto room = [&](double height) {
        // A line taller than a whole detail area is printed anyway rather than
        // pushing it on from page to page.
        if (y + height <= detailBottom || y <= detailTop)
            return;
        device.newPage();
        ++pages;
        paintBands();
        painter.setFont(memoFont);
        y = detailTop;
    };

    for (const auto& layout : layouts) {
        if (layout->lineCount() == 0 || layout->text().isEmpty()) {
            room(emptyLineHeight);
            y += emptyLineHeight;
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            room(line.height());
            line.draw(&painter, QPointF(memoLeft, y));
            y += line.height();
        }
    }

    painter.end();
    return pages;
}

int ResultReport::paint(QPrinter& printer, const QStringList& lines, const QDate& date, const QLocale& locale)
{
    printer.setDocName(reportDocName);
    return paint(static_cast<QPagedPaintDevice&>(printer), lines, date, locale);
}

void ResultReport::preview(const QStringList& lines, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportDocName);
    setupPage(printer);

    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [lines](QPrinter* target) { paint(*target, lines, QDate::currentDate()); });
    // A whole page in the window is too small to read: open at the page's
    // width, through the dialog's own action so that its tool bar agrees.
    if (auto* fitWidth = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    prepare(dialog);
    dialog.exec();
}

} // namespace checker
