// The printed results report, printed to PDF and read back with poppler's
// pdfinfo and pdftotext; and its print preview.
#include "checker/ResultReport.h"
#include "support/WhenModal.h"
#include "ui/Russian.h"

#include <QAction>
#include <QApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using checker::ResultReport;

namespace
{

const double pt = 72.0 / 25.4;
// Page areas in points from the top of the sheet.
const double headerBottom = (6.35 + 34.925) * pt;
const double footerTop = (297 - 6.35 - 13.229) * pt;
const double memoLeft = (6.35 + 10.848) * pt;
const double memoRight = memoLeft + 178.330 * pt;
// Ascent plus descent of Liberation Sans, per point of font size: the
// height pdftotext gives a word.
const double wordHeight = 0.905 + 0.212;

const QString title = QStringLiteral("Результаты взаимодействия лекарственных препаратов");
const QDate printDate(2026, 12, 11);
const QString englishDate = QStringLiteral("December 11, 2026");
// Qt's PDF writer gives the media box in whole points: 210 x 297 mm is
// 595.28 x 841.89 pt on paper, written as 595 x 842.
const QString a4Sheet = QStringLiteral("595 x 842 pts (A4)");

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};

// A printed line of the memo: its words in order and its top.
struct PrintedLine {
    int page;
    double y;
    double xMax;
    QString text;
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning() << program << args << "failed:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString unescape(QString s)
{
    return s.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

class Pdf
{
public:
    Pdf(const QStringList& lines, const QLocale& locale = QLocale(QLocale::English),
        QPrinter::PrinterMode mode = QPrinter::HighResolution)
        : file(dir.path() + QStringLiteral("/report.pdf"))
    {
        QPrinter printer(mode);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        painted = ResultReport::paint(printer, lines, printDate, locale);
    }

    QString info() const
    {
        return run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("999"), file});
    }
    int pages() const
    {
        static const QRegularExpression re(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                           QRegularExpression::MultilineOption);
        return re.match(info()).captured(1).toInt();
    }
    QStringList pageSizes() const
    {
        static const QRegularExpression re(QStringLiteral("^Page\\s+\\d+ size:\\s+(.*)$"),
                                           QRegularExpression::MultilineOption);
        QStringList sizes;
        for (auto it = re.globalMatch(info()); it.hasNext();)
            sizes << it.next().captured(1).trimmed();
        return sizes;
    }
    QString layoutText(int page) const
    {
        const QString n = QString::number(page);
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n,
                                                 QStringLiteral("-l"), n, file, QStringLiteral("-")});
    }
    QList<Word> words(int page) const
    {
        const QString n = QString::number(page);
        const QString html =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), n,
                                              QStringLiteral("-l"), n, file, QStringLiteral("-")});
        static const QRegularExpression re(
            QStringLiteral("<word xMin=\"([^\"]+)\" yMin=\"([^\"]+)\" "
                           "xMax=\"([^\"]+)\" yMax=\"([^\"]+)\">([^<]*)</word>"));
        QList<Word> out;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            out.append({unescape(m.captured(5)), m.captured(1).toDouble(), m.captured(2).toDouble(),
                        m.captured(3).toDouble(), m.captured(4).toDouble()});
        }
        return out;
    }

    // Splits a page's words into the header and footer texts (title, date,
    // labels: each expected once) and the memo's printed lines.
    struct Page {
        QList<Word> header;
        QList<Word> footer;
        QList<PrintedLine> memo;
    };
    Page page(int n, const QString& dateText) const
    {
        QStringList headerWords = title.split(QLatin1Char(' '));
        QStringList footerWords = dateText.split(QLatin1Char(' '));
        footerWords << QStringLiteral("Selvarin") << QStringLiteral("Quellmar") << QStringLiteral("company");
        Page result;
        for (const Word& w : words(n)) {
            if (w.yMax <= headerBottom && headerWords.removeOne(w.text)) {
                result.header << w;
            } else if (w.yMin >= footerTop && footerWords.removeOne(w.text)) {
                result.footer << w;
            } else if (!result.memo.isEmpty() && std::abs(result.memo.last().y - w.yMin) < 0.5) {
                result.memo.last().text += QLatin1Char(' ') + w.text;
                result.memo.last().xMax = w.xMax;
            } else {
                result.memo.append({n, w.yMin, w.xMax, w.text});
            }
        }
        return result;
    }
    QList<PrintedLine> memoLines(const QString& dateText = englishDate) const
    {
        QList<PrintedLine> all;
        for (int n = 1; n <= pages(); ++n)
            all << page(n, dateText).memo;
        return all;
    }

    QTemporaryDir dir;
    QString file;
    int painted = 0;
};

// Checks one page's header and footer: every text there once, in its band.
void verifyBands(const Pdf::Page& page, const QString& dateText, int n)
{
    const QString where = QStringLiteral(" on page %1").arg(n);
    QStringList header, footer;
    for (const Word& w : page.header)
        header << w.text;
    for (const Word& w : page.footer)
        footer << w.text;
    QVERIFY2(header.join(QLatin1Char(' ')) == title, qPrintable(header.join(QLatin1Char(' ')) + where));
    QVERIFY2(footer.join(QLatin1Char(' ')) == dateText + QStringLiteral(" Selvarin Quellmar company"),
             qPrintable(footer.join(QLatin1Char(' ')) + where));
    for (const PrintedLine& line : page.memo)
        QVERIFY2(line.y >= headerBottom - 0.01 && line.y + 12 * wordHeight <= footerTop + 0.01,
                 qPrintable(QStringLiteral("memo line at %1 outside the detail area: ").arg(line.y) +
                            line.text + where));
}

QStringList texts(const QList<PrintedLine>& lines)
{
    QStringList out;
    for (const PrintedLine& line : lines)
        out << line.text;
    return out;
}

// What the preview dialog showed, read once it is on the screen.
struct PreviewSeen {
    int pages = -1;
    QString docName;
    QPageLayout layout;
    QPrintPreviewWidget::ZoomMode zoomMode = QPrintPreviewWidget::CustomZoom;
    QString caption;
    QStringList actions;
};

// Reads the preview once it has painted its pages. The dialog is closed
// afterwards however this ends (see WhenModal).
void readPreview(QWidget* shown, PreviewSeen& seen)
{
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(shown);
    QVERIFY(dialog);
    auto* widget = dialog->findChild<QPrintPreviewWidget*>();
    QVERIFY(widget);
    QTRY_VERIFY(widget->pageCount() > 0);
    seen.pages = widget->pageCount();
    seen.docName = dialog->printer()->docName();
    seen.layout = dialog->printer()->pageLayout();
    seen.zoomMode = widget->zoomMode();
    seen.caption = dialog->windowTitle();
    for (const QAction* action : dialog->findChildren<QAction*>()) {
        if (action->isChecked())
            seen.actions << QStringLiteral("[checked] ") + action->text();
        else
            seen.actions << action->text();
    }
}

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        if (i % 10 == 0)
            lines << QString();
        else if (i % 7 == 0)
            lines << QStringLiteral("Обратите внимание: Контроль концентрации №%1").arg(i);
        else
            lines << QStringLiteral("- Варфарин%1 + Ацетилсалициловая кислота => Кровотечение (%1)").arg(i);
    }
    return lines;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void emptyResult_data();
    void emptyResult();
    void elementsStandInPlace_data();
    void elementsStandInPlace();
    void longResultFlowsOverPages();
    void longLinesWrap();
    void previewShowsTheLastLines();
    void russianWhateverTheMachine();
};

void TestReport::emptyResult_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("dateText");
    QTest::newRow("english") << QLocale(QLocale::English) << englishDate;
    QTest::newRow("russian") << QLocale(QLocale::Russian) << QStringLiteral("Декабрь 11, 2026");
}

void TestReport::emptyResult()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, dateText);
    const Pdf pdf({}, locale);
    QCOMPARE(pdf.painted, 1);
    QCOMPARE(pdf.pages(), 1);
    QCOMPARE(pdf.pageSizes(), QStringList{a4Sheet});
    QVERIFY(pdf.info().contains(QStringLiteral("Title:           Report\n")));

    // "Selvarin" stands a little higher than the date, "Quellmar company"
    // on the date's line.
    QCOMPARE(pdf.layoutText(1).simplified(),
             title + QStringLiteral(" Selvarin ") + dateText + QStringLiteral(" Quellmar company"));
    const auto page = pdf.page(1, dateText);
    verifyBands(page, dateText, 1);
    QCOMPARE(texts(page.memo), QStringList());
}

void TestReport::elementsStandInPlace_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("1200 dpi") << int(QPrinter::HighResolution);
    QTest::newRow("screen resolution") << int(QPrinter::ScreenResolution);
}

// Each element's first word where the layout puts it (left page margin and
// band top plus the element's position), at its font size.
void TestReport::elementsStandInPlace()
{
    QFETCH(int, mode);
    QStringList lines(60, QStringLiteral("Строка"));
    const Pdf pdf(lines, QLocale(QLocale::English), QPrinter::PrinterMode(mode));
    QCOMPARE(pdf.pages(), 2);

    struct Expected {
        int page;
        QString word;
        double left, top, size; // millimetres from the sheet's edges; points
    };
    const double footer = 297 - 6.35 - 13.229;
    const Expected expected[] = {
        {1, QStringLiteral("Результаты"), 6.35 + 34.660, 6.35 + 19.050, 14},
        {1, QStringLiteral("Строка"), 6.35 + 10.848, 6.35 + 34.925 + 3.440, 12},
        {2, QStringLiteral("Строка"), 6.35 + 10.848, 6.35 + 34.925, 12},
        {1, QStringLiteral("December"), 6.35 + 8.202, footer + 3.175, 12},
        {1, QStringLiteral("Selvarin"), 6.35 + 178.594, footer + 2.117, 5},
        {2, QStringLiteral("Quellmar"), 6.35 + 178.594, footer + 5.292, 5},
    };
    for (const Expected& e : expected) {
        const auto words = pdf.words(e.page);
        const auto it =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == e.word; });
        QVERIFY2(it != words.end(), qPrintable(e.word));
        const QString what = QStringLiteral("%1 at %2,%3 height %4")
                                 .arg(e.word)
                                 .arg(it->xMin)
                                 .arg(it->yMin)
                                 .arg(it->yMax - it->yMin);
        QVERIFY2(std::abs(it->xMin - e.left * pt) < 1.0, qPrintable(what));
        QVERIFY2(std::abs(it->yMin - e.top * pt) < 1.0, qPrintable(what));
        // At screen resolution the font engine rounds sizes to whole pixels.
        QVERIFY2(std::abs((it->yMax - it->yMin) / (e.size * wordHeight) - 1) < 0.08, qPrintable(what));
    }
}

void TestReport::longResultFlowsOverPages()
{
    const QStringList lines = numberedLines(150);
    const Pdf pdf(lines);
    const int pages = pdf.pages();
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    QCOMPARE(pdf.painted, pages);
    QCOMPARE(pdf.pageSizes(), QStringList(pages, a4Sheet));

    QList<PrintedLine> printed;
    for (int n = 1; n <= pages; ++n) {
        const auto page = pdf.page(n, englishDate);
        verifyBands(page, englishDate, n);
        QVERIFY2(!page.memo.isEmpty(), qPrintable(QString::number(n)));
        printed << page.memo;
    }

    // Every non-empty line once, in order, each on one printed line.
    QStringList nonEmpty = lines;
    nonEmpty.removeAll(QString());
    QCOMPARE(texts(printed), nonEmpty);

    // Lines follow each other at the font's height, with no extra spacing;
    // an empty line leaves one line's height free.
    const double step = 12 * wordHeight;
    int source = 0;
    for (int i = 1; i < printed.size(); ++i) {
        int skipped = 0;
        while (lines[++source].isEmpty())
            ++skipped;
        if (printed[i].page != printed[i - 1].page)
            continue;
        const double gap = printed[i].y - printed[i - 1].y;
        QVERIFY2(std::abs(gap - (skipped + 1) * step) < 0.25,
                 qPrintable(QStringLiteral("gap %1 before ").arg(gap) + printed[i].text));
    }
}

void TestReport::longLinesWrap()
{
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("взаимодействие%1").arg(i);
    const QString longLine = QStringLiteral("- ") + words.join(QLatin1Char(' '));
    QString giant;
    for (int i = 0; i < 200; ++i)
        giant += QChar(0x0410 + i % 32); // А..Я over and over, no blank
    const Pdf pdf({longLine, giant, QString(), QStringLiteral("Обратите внимание: ёЁ конец")});
    QCOMPARE(pdf.pages(), 1);
    const auto printed = pdf.memoLines();
    for (const PrintedLine& line : printed)
        QVERIFY2(line.xMax <= memoRight + 0.5, qPrintable(line.text));

    // The long line: whole words only, several printed lines, all words in order.
    int n = 0;
    QStringList rejoined;
    while (n < printed.size() && printed[n].text.contains(QStringLiteral("взаимодействие")))
        rejoined << printed[n++].text;
    QVERIFY2(rejoined.size() >= 3, qPrintable(rejoined.join(QLatin1Char('|'))));
    QCOMPARE(rejoined.join(QLatin1Char(' ')), longLine);

    // The giant word: broken where it must be, nothing lost.
    QStringList pieces;
    while (n < printed.size() && !printed[n].text.contains(QLatin1Char(' ')))
        pieces << printed[n++].text;
    QVERIFY2(pieces.size() >= 2, qPrintable(pieces.join(QLatin1Char('|'))));
    QCOMPARE(pieces.join(QString()), giant);

    QCOMPARE(n, printed.size() - 1);
    QCOMPARE(printed[n].text, QStringLiteral("Обратите внимание: ёЁ конец"));
    QVERIFY(std::abs(printed[n].y - printed[n - 1].y - 2 * 12 * wordHeight) < 0.25);
}

// The button's road: each print replaces the memo's lines and shows the
// preview, set up as the report's page, before anything is printed.
void TestReport::previewShowsTheLastLines()
{
    ResultReport report;
    const QStringList longResult = numberedLines(150);
    const int longPages = Pdf(longResult).painted;

    PreviewSeen seen;
    {
        WhenModal closing([&](QWidget* shown) { readPreview(shown, seen); });
        report.print(longResult, nullptr);
        QVERIFY(closing.acted());
    }
    QCOMPARE(seen.pages, longPages);
    QCOMPARE(seen.docName, QStringLiteral("Report"));
    QCOMPARE(seen.layout.orientation(), QPageLayout::Portrait);
    QCOMPARE(seen.layout.pageSize().size(QPageSize::Millimeter), QSizeF(210, 297));
    QCOMPARE(seen.layout.margins(QPageLayout::Millimeter), QMarginsF(6.35, 6.35, 6.35, 6.35));

    const QStringList shortResult{QStringLiteral("- Дигоксин + Амиодарон => Брадикардия")};
    PreviewSeen again;
    {
        WhenModal closing([&](QWidget* shown) { readPreview(shown, again); });
        report.print(shortResult, nullptr);
        QVERIFY(closing.acted());
    }
    QCOMPARE(again.pages, 1);
    QCOMPARE(report.lines(), shortResult);
}

// On a machine in the C locale the program is Russian once it has set itself
// up as at start-up: the footer date by the Russian locale, Qt's preview and
// print dialogs translated; the preview opens at the page's width. (Last: it
// leaves the translation in place.)
void TestReport::russianWhateverTheMachine()
{
    QVERIFY2(ui::useRussian(), "Qt's Russian translation is not installed");

    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/report.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QCOMPARE(ResultReport::paint(printer, {}, printDate), 1);
    const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Декабрь 11, 2026")), qPrintable(text));

    PreviewSeen seen;
    {
        WhenModal closing([&](QWidget* shown) { readPreview(shown, seen); });
        ResultReport().print({QStringLiteral("- Дигоксин + Амиодарон => Брадикардия")}, nullptr);
        QVERIFY(closing.acted());
    }
    QCOMPARE(seen.pages, 1);
    QCOMPARE(seen.zoomMode, QPrintPreviewWidget::FitToWidth);
    QCOMPARE(seen.caption, QStringLiteral("Просмотр печати: Report"));
    for (const char* action : {"Следующая страница", "Предыдущая страница", "[checked] По ширине",
                               "На всю страницу", "Увеличить", "Уменьшить", "Печать", "Параметры страницы"})
        QVERIFY2(seen.actions.contains(QString::fromUtf8(action)),
                 qPrintable(seen.actions.join(QLatin1Char('|'))));

    QPrintDialog print(&printer);
    QCOMPARE(print.windowTitle(), QStringLiteral("Печать"));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
