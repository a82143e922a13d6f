#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace checker
{

// The printed results report `ppReport1`: a header band with the title on
// every page, the memo `ppMemo1` with the result lines flowing over as many
// pages as it needs, and a footer band with the date and the program labels
// on every page. All geometry is in millimetres on an A4 page.

inline const QString reportTitle = QStringLiteral("Результаты взаимодействия лекарственных препаратов");
inline const QString reportProgramLabel = QStringLiteral("Selvarin");
inline const QString reportCompanyLabel = QStringLiteral("Quellmar company");
inline const QString reportDocName = QStringLiteral("Report");

// The report as the main window holds it, and the layout behind it.
class ResultReport
{
public:
    // The footer date "mmmm d, yyyy": the locale's full month name in its
    // standalone (nominative) form with a capital first letter, the day
    // without leading zero, a comma and the four-digit year.
    static QString dateText(const QDate& date, const QLocale& locale);

    // Puts the report's page on the device: 210 x 297 mm custom paper,
    // portrait, 6.35 mm margins on all sides.
    static void setupPage(QPagedPaintDevice& device);

    // Lays the report out on the device (after setting up its page) and
    // returns the number of pages painted, 0 if the device could not be
    // painted on. The date is written in the program's locale (Russian,
    // set at start-up) unless another is given.
    static int paint(QPagedPaintDevice& device, const QStringList& lines, const QDate& date,
                     const QLocale& locale = QLocale());
    // The same on a printer, which also gets the print job name "Report".
    static int paint(QPrinter& printer, const QStringList& lines, const QDate& date,
                     const QLocale& locale = QLocale());

    // Opens the modal print preview of the report with today's date for the
    // default printer, with page navigation, zoom and printing; the page
    // fills the preview's width. "Печать" stands first on its tool bar and
    // prints on Ctrl+P too; Tab reaches every button, and Enter or Space
    // presses it. Returns when the preview is closed.
    static void preview(const QStringList& lines, QWidget* parent);

    // Replaces the memo's lines with these and opens the preview.
    void print(const QStringList& lines, QWidget* parent)
    {
        ppMemo1 = lines;
        preview(ppMemo1, parent);
    }
    // The lines of the last print.
    const QStringList& lines() const { return ppMemo1; }

private:
    QStringList ppMemo1;
};

} // namespace checker
