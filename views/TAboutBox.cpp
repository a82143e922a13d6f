#include "views/TAboutBox.h"

#include "ui/icons/AppIcon.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace
{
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
    Label5->setGeometry(64, 64, 176, 65);
    Comments = label(QStringLiteral("Comments"), QStringLiteral("Comments:"), panel, 8, 144, true);
    Label4 = label(QStringLiteral("Label4"),
                   QStringLiteral("Программа по выявлению нежелательных реакций при одновременном назначении "
                                  "лекарственных препаратов в клинической практике."),
                   panel, 64, 144, false);
    Label4->setWordWrap(true);
    Label4->setGeometry(64, 144, 218, 52);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 236, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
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
