/*
 * Builds the feedback window by hand. It stacks three strips, only the middle one stretching, with
 * fixed-position labels beside three inputs (place, specialty, message) and the Send and Exit
 * buttons at the bottom. The labels' font shrinks evenly until every text fits left of its input.
 * Send hands the three texts and the form to m_feedback, and Exit rejects the dialog. The first
 * time the window is shown, focus goes to Exit.
 */
#include "exchange/TForm6.h"

#include "ui/Guarded.h"
#include "ui/Icons.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
QWidget* strip(QWidget* parent, const char* name, int height)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    // A height of 0 leaves the strip free to stretch.
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}

// A label that ends 214 pixels from the left, beside its input.
QLabel* label(QWidget* parent, const char* name, const QString& text, int top, int height)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Labels are right-aligned, so their text ends at x 214, 10 pixels before the inputs, which
    // start at 224.
    l->setGeometry(0, top, 214, height);
    return l;
}

// An input named by its label: the label's text on one line, without its colon.
void nameByLabel(QWidget* input, QLabel* label)
{
    // A buddy set earlier is kept: ComboBox1, its line edit and its view all share Label2, and the
    // combo box itself stays the buddy.
    if (label->buddy() == nullptr)
        label->setBuddy(input);
    // simplified() joins Label2's two lines with one space; e.g. "Текст сообщения:" becomes "Текст
    // сообщения".
    QString name = label->text().simplified();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    input->setAccessibleName(name);
}

// The window is laid out for a narrow 8 pt face. Where the substitute face is
// wider, the labels' font shrinks a little, the same for all of them, so that
// every text stays whole left of its input.
void fitLabels(const QList<QLabel*>& labels)
{
    // The list must not be empty; the first label's font is the starting point for all of them.
    QFont font = labels.first()->font();
    const auto fits = [&labels](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const QLabel* l : labels) {
            for (const QString& line : l->text().split(QLatin1Char('\n'))) {
                // 210 leaves 4 pixels of the 214-pixel label free.
                if (metrics.horizontalAdvance(line) > 210)
                    return false;
            }
        }
        return true;
    };
    // Shrinks a quarter point at a time down to 6 pt; e.g. from 8 pt that is at most 8 steps, and
    // if even 6 pt does not fit, 6 pt is kept.
    while (!fits(font) && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    for (QLabel* l : labels)
        l->setFont(font);
}
} // namespace

TForm6::TForm6(store::Connection& local, store::Query& remote, ui::Messages& messages, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form6"), QStringLiteral("Пожелания, замечания, коментарии..."),
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint,
                  QSize(693, 295)}, // 701 x 329 outside at 96 dpi
                 parent),
      ZQuery1(local), m_messages(messages), m_feedback(ZQuery1, remote, messages)
{

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel2 = strip(this, "Panel2", 41);
    Panel3 = strip(this, "Panel3", 0);
    Panel1 = strip(this, "Panel1", 62);
    column->addWidget(Panel2);
    // Only Panel3 stretches, so the top and bottom strips keep 41 and 62 pixels when the window is
    // resized.
    column->addWidget(Panel3, 1);
    column->addWidget(Panel1);

    Label1 = label(Panel3, "Label1", QStringLiteral("Укажите свои данные (город, больница):"), 11, 16);
    Label2 = label(Panel3, "Label2",
                   QStringLiteral("Врачебная специальность (если ее нет, ") + QLatin1Char('\n') +
                       QStringLiteral("то укажите самостоятельно):"),
                   45, 30);
    Label3 = label(Panel3, "Label3", QStringLiteral("Текст сообщения:"), 91, 16);
    // Fitted once, after all three texts are set, so all the labels share one size.
    fitLabels({Label1, Label2, Label3});

    Edit1 = new QLineEdit(Panel3);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(224, 8, 457, 21);

    ComboBox1 = new QComboBox(Panel3);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // NoInsert keeps typed specialties out of the list, while currentText still returns what was
    // typed.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(15);
    ComboBox1->addItems({QStringLiteral("терапевт"), QStringLiteral("хирург"), QStringLiteral("педиатр"),
                         QStringLiteral("клинический фармаколог"), QStringLiteral("ВОП"),
                         QStringLiteral("кардиолог"), QStringLiteral("невролог"),
                         QStringLiteral("инфекционист"), QStringLiteral("гастроэнтеролог"),
                         QStringLiteral("нефролог")});
    // The combo box starts empty instead of on the first specialty.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->clearEditText();
    ComboBox1->setGeometry(224, 48, 457, 21);

    Memo1 = new QPlainTextEdit(Panel3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With wrapping at the widget's width and no scroll bars, Tab moves focus rather than
    // inserting a tab.
    Memo1->setTabChangesFocus(true);
    Memo1->setGeometry(224, 88, 457, 97);

    BitBtn2 = new QPushButton(ui::picture(ui::Picture::Send, 20), QStringLiteral("Послать"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIconSize(QSize(20, 20));
    BitBtn2->setGeometry(464, 16, 89, 33);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Выйти"),
                              Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(576, 16, 89, 33);
    // No default button: Enter in an input presses nothing.
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // A screen reader names each input by the label beside it.
    nameByLabel(Edit1, Label1);
    nameByLabel(ComboBox1, Label2);
    // The line edit and the popup view take focus themselves, so each gets the label's name as
    // well.
    nameByLabel(ComboBox1->lineEdit(), Label2);
    nameByLabel(ComboBox1->view(), Label2);
    nameByLabel(Memo1, Label3);

    // Tab runs Exit, Send, place, message, specialty.
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, Edit1);
    setTabOrder(Edit1, Memo1);
    setTabOrder(Memo1, ComboBox1);

    // "Выйти" is the cancel button: it (and Esc) closes the window and does nothing else.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm6::BitBtn2Click);
}

QString TForm6::memoText() const
{
    QString text = Memo1->toPlainText();
    // Line breaks of the message go out as CR LF.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void TForm6::BitBtn2Click()
{
    ui::guarded(m_messages, [this] {
        // The texts go in the order place, specialty, message, and the form itself is passed along
        // with them.
        m_feedback.storeAndSend({Edit1->text(), ComboBox1->currentText(), memoText()}, *this);
    });
}

void TForm6::clearInputs()
{
    Edit1->clear();
    // Leaves the combo box in the same empty state the constructor does.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->clearEditText();
    Memo1->clear();
}

void TForm6::closeForm()
{
    // Closes with accept(), unlike Exit, which rejects.
    accept();
}

void TForm6::showEvent(QShowEvent* event)
{
    ui::Dialog::showEvent(event);
    // Only the first showing moves focus to Exit.
    if (!m_shownOnce) {
        m_shownOnce = true;
        BitBtn1->setFocus(Qt::OtherFocusReason);
    }
}
