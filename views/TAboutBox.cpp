#include "views/TAboutBox.h"

#include "ui/icons/AppIcon.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace
{
// The room kept between the panel's frame and a label that would reach it.
constexpr int frameMargin = 2;

QLabel* label(const QString& name, const QString& text, QWidget* parent, int x, int y, bool red)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(x, y);
    if (red) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(pal);
    }
    l->adjustSize();
    return l;
}
} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : ui::Dialog({QStringLiteral("AboutBox"), QStringLiteral("About"),
                  Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint,
                  QSize(329, 274), ui::Sizing::Fixed},
                 parent)
{
    auto* panel = new QFrame(this);
    Panel1 = panel;
    panel->setObjectName(QStringLiteral("Panel1"));
    // A lowered outer and a raised inner bevel: the etched frame.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setGeometry(8, 8, 305, 209);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(16, 16, 32, 32);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(ui::selvarinAppPixmap(32));
    ProgramIcon->setAccessibleName(QStringLiteral("Значок программы Selvarin"));

    ProductName = label(QStringLiteral("ProductName"), QStringLiteral("Product Name:"), panel, 88, 16, true);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Selvarin"), panel, 168, 16, false);
    Version = label(QStringLiteral("Version"), QStringLiteral("Version:"), panel, 88, 40, true);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("1.0.0.0 beta"), panel, 168, 40, false);
    Copyright = label(QStringLiteral("Copyright"), QStringLiteral("Copyright:"), panel, 8, 64, true);
    Label5 = label(QStringLiteral("Label5"),
                   QStringLiteral("Разработка: группа Selvarin\n"
                                  "Клиническая фармакология:\n"
                                  "  кафедра клин. фармакологии\n"
                                  "Программы: Quellmar company\n"
                                  "© 2004–2026"),
                   panel, 64, 64, false);
    Comments = label(QStringLiteral("Comments"), QStringLiteral("Comments:"), panel, 8, 144, true);
    Label4 = label(QStringLiteral("Label4"),
                   QStringLiteral("Программа по выявлению нежелательных реакций при одновременном назначении "
                                  "лекарственных препаратов в клинической практике."),
                   panel, 64, 144, false);
    Label4->setWordWrap(true);
    placeLabels();

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 236, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::placeLabels()
{
    for (QLabel* l : {ProductName, Label1, Version, Label2, Copyright, Comments})
        l->adjustSize();
    // The column of texts right of some captions: where it was laid out for,
    // or a blank right of the widest caption.
    const int blank = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const auto column = [blank](int x, std::initializer_list<const QLabel*> captions) {
        for (const QLabel* caption : captions)
            x = qMax(x, caption->geometry().right() + 1 + blank);
        return x;
    };
    const int upper = column(168, {ProductName, Version});
    Label1->move(upper, 16);
    Label2->move(upper, 40);

    const int lower = column(64, {Copyright, Comments});
    // The credits: five lines, none of them cut.
    const QFontMetrics metrics = Label5->fontMetrics();
    int widest = 0;
    for (const QString& line : Label5->text().split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    Label5->setGeometry(lower, 64, qMax(176, widest), qMax(65, 5 * metrics.lineSpacing()));
    // The purpose, wrapped, inside the panel's frame: where a wider font
    // needs a fifth line, its row rises just enough to keep it inside.
    const QRect inside = Panel1->contentsRect();
    const int width = qMin(218, inside.right() + 1 - lower);
    const int height = qMax(52, Label4->heightForWidth(width));
    const int row = qMin(144, inside.bottom() + 1 - frameMargin - height);
    Comments->move(8, row);
    Label4->setGeometry(lower, row, width, height);
}

void TAboutBox::changeEvent(QEvent* event)
{
    ui::Dialog::changeEvent(event);
    if (event->type() == QEvent::FontChange && Label4)
        placeLabels();
}

void TAboutBox::reject()
{
    // Esc does not close the window: it has no cancel button. The close box still does.
    if (property("selvarin-closing").toBool())
        QDialog::reject();
}

void TAboutBox::closeEvent(QCloseEvent* event)
{
    setProperty("selvarin-closing", true);
    QDialog::reject();
    setProperty("selvarin-closing", false);
    event->accept();
}
