/*
 * Builds the change history window: a red notice strip, a grid over a ResultModel that is loaded
 * from ZQuery1, and a close button. m_news runs the statements on ZQuery1. The model is closed
 * before each statement and loaded from the query only after it returns. showHistory shows every
 * item with the notice hidden. newsCheck gives News a callback that shows the items under the
 * notice, then closes the model again.
 */
#include "views/TForm5.h"

#include "store/ResultModel.h"
#include "ui/DataGrid.h"
#include "ui/Icons.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

QWidget* strip(const QString& name, QWidget* parent, int height)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // Height 0 leaves the strip unfixed, so the middle strip can stretch.
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}

} // namespace

// Members are built in header order: ZQuery1 exists before m_news, which is given it.
TForm5::TForm5(store::Connection& local, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form5"), QStringLiteral("История изменений"),
                  Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint,
                  QSize(780, 468), ui::Sizing::Fixed},
                 parent),
      ZQuery1(local), m_news(ZQuery1)
{
    wwDataSource1 = new store::ResultModel(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top strip: the notice, shown during the news check only.
    Panel1 = strip(QStringLiteral("Panel1"), this, 41);
    layout->addWidget(Panel1);
    Label1 = new QLabel(QStringLiteral("Новые изменения!!!"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::dialogFont(12, true));
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
    Label1->move(288, 16);
    Label1->adjustSize();
    // Hidden until newsCheck's callback shows it.
    Label1->setVisible(false);

    // Middle strip: the grid.
    Panel2 = strip(QStringLiteral("Panel2"), this, 0);
    layout->addWidget(Panel2, 1);
    auto* middle = new QVBoxLayout(Panel2);
    middle->setContentsMargins(0, 0, 0, 0);
    wwDBGrid1 = new ui::DataGrid(Panel2);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setAccessibleName(QStringLiteral("Список изменений"));
    wwDBGrid1->setTitleFont(ui::dialogFont(8, false));
    wwDBGrid1->setIndicator(false);
    wwDBGrid1->setColumnLines(false);
    wwDBGrid1->setRowLines(false);
    // The date column passes each value through dateText before it is shown.
    wwDBGrid1->setColumns({{QStringLiteral("date_"), 13, QStringLiteral("Дата"), &TForm5::dateText},
                           {QStringLiteral("text_"), 108, QStringLiteral("История версий и обновлений")}});
    wwDBGrid1->setResult(wwDataSource1);
    middle->addWidget(wwDBGrid1);

    // Bottom strip: the button; Esc presses it too.
    Panel3 = strip(QStringLiteral("Panel3"), this, 62);
    layout->addWidget(Panel3);
    BitBtn1 = new QPushButton(ui::picture(ui::Picture::Cancel, 16), QStringLiteral("Закрыть"), Panel3);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(680, 16, 83, 33);
    // Not auto-default, so Enter in the grid does not press it.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TForm5::~TForm5() = default;

QString TForm5::dateText(const QString& value)
{
    // An ISO date value is shown in the Russian short form, whatever the system locale. A value
    // that does not parse, such as an empty one or free text, is shown as stored.
    const QDate date = QDate::fromString(value, Qt::ISODate);
    if (!date.isValid())
        return value;
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date, QLocale::ShortFormat);
}

void TForm5::showHistory()
{
    // The grid follows the query: closed while the statement runs, also
    // when it fails.
    wwDataSource1->close();
    // If this throws, the model stays closed and exec() is never reached, so no window appears.
    m_news.openHistory();
    wwDataSource1->load(ZQuery1);
    // Hidden here too, so the full history never carries the new-items notice.
    Label1->setVisible(false);
    exec();
}

void TForm5::newsCheck()
{
    wwDataSource1->close();
    // The window is shown only from inside this callback, so check() decides whether it appears at
    // all.
    m_news.check([this] {
        wwDataSource1->load(ZQuery1);
        Label1->setVisible(true);
        exec();
        // Hidden once exec() returns, so a later showHistory starts without it.
        Label1->setVisible(false);
        // Marking the items read leaves the query closed, and the grid with it.
        wwDataSource1->close();
    });
}
