#include "checker/TForm2.h"

#include "checker/MainCommands.h"
#include "checker/ResultReport.h"
#include "checker/calc/Calculation.h"
#include "checker/calc/Completion.h"
#include "ui/BusyCursor.h"
#include "ui/CellHint.h"
#include "ui/Guarded.h"
#include "ui/Icons.h"
#include "ui/IncrementalSearch.h"
#include "ui/core/Termination.h"

#include <QAction>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

const QString notInTable =
    QStringLiteral("Данный препарат пока не присутствует в базе. Попробуйте поискать аналог (МНН).");

QGroupBox* frame(const QString& caption, QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    box->setPalette(pal);
    return box;
}

QPushButton* button(const QString& objectName, const QString& caption, ui::Picture picture, int iconSize,
                    QWidget* parent, const QRect& geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setIcon(ui::picture(picture, iconSize));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

QListWidget* listBox(const QString& objectName, QWidget* parent)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(objectName);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

// The result lines that stay visible however small the window is made.
constexpr int minimumResultLines = 3;

// The height of a list box that shows this many lines and its horizontal
// scroll bar.
int listHeight(QListWidget* list, int lines)
{
    list->addItem(QStringLiteral("Ay"));
    const int line = list->sizeHintForRow(0);
    delete list->takeItem(0);
    return lines * line + 2 * list->frameWidth() +
           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
}

} // namespace

TForm2::TForm2(store::Connection& local, store::TableNames& names, ui::Messages& messages,
               checker::MainCommands& commands, ui::Termination& termination, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form2"), QStringLiteral("Selvarin (ver 1.0.0.0 b)"),
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint,
                  // 687 x 643 outside at 96 dpi: the client area, menu bar included.
                  QSize(679, 612)},
                 parent),
      ZQuery1(local), ZQuery2_proverka(local), m_local(local), m_tableNames(names), m_messages(messages),
      m_commands(commands), m_termination(termination), m_names(ZQuery1, ZQuery2_proverka, &names)
{
    buildLayout();
    buildMenu();
    connectHandlers();
}

TForm2::~TForm2() = default;

void TForm2::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(273);
    // The window is not made narrower than the upper panel's controls (the
    // widest, the search frame, ends at 673) and their margin; its least
    // height keeps a few result lines between the panel and the bottom bar.
    Panel1->setMinimumWidth(679);
    layout->addWidget(Panel1);

    GroupBoxSearch = frame(QStringLiteral("Строка поиска препарата в базе (по МНН)"), Panel1);
    GroupBoxSearch->setGeometry(8, 8, 665, 57);
    wwIncrementalSearch1 = new ui::IncrementalSearch(Panel1);
    wwIncrementalSearch1->setObjectName(QStringLiteral("wwIncrementalSearch1"));
    wwIncrementalSearch1->setGeometry(32, 32, 625, 21);
    // What a screen reader says of a control is the caption of its frame.
    wwIncrementalSearch1->setAccessibleName(GroupBoxSearch->title());

    GroupBoxSelected = frame(QStringLiteral("Список добавленных препаратов"), Panel1);
    GroupBoxSelected->setGeometry(248, 64, 425, 201);
    ListBox2 = listBox(QStringLiteral("ListBox2"), Panel1);
    ListBox2->setGeometry(256, 80, 409, 177);
    ListBox2->setAccessibleName(GroupBoxSelected->title());
    // Delete removes the highlighted name, as "Удалить из списка" does.
    auto* remove = new QAction(ListBox2);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    ListBox2->addAction(remove);
    connect(remove, &QAction::triggered, this, &TForm2::BitBtn2Click);

    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("Добавить в список  "), ui::Picture::Add, 24,
                     Panel1, QRect(55, 80, 145, 33));
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Удалить из списка"), ui::Picture::Remove, 24,
                     Panel1, QRect(54, 124, 145, 33));
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("Отчистить список"), ui::Picture::Clear, 24,
                     Panel1, QRect(54, 168, 145, 33));
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("Произвести расчет"), ui::Picture::Calculate,
                     24, Panel1, QRect(24, 216, 201, 49));
    BitBtn4->setFont(ui::dialogFont(10, true));
    QPalette maroon = BitBtn4->palette();
    maroon.setColor(QPalette::ButtonText, QColor(128, 0, 0));
    BitBtn4->setPalette(maroon);

    ListBox3 = listBox(QStringLiteral("ListBox3"), Panel1);
    ListBox3->setGeometry(8, 88, 57, 25);
    ListBox3->setVisible(false);
    ListBox3->setFocusPolicy(Qt::NoFocus);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    layout->addWidget(Panel2, 1);
    auto* lower = new QVBoxLayout(Panel2);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);

    GroupBoxResult = frame(QStringLiteral("Результат взаимодействия"), Panel2);
    auto* resultLayout = new QVBoxLayout(GroupBoxResult);
    resultLayout->setContentsMargins(2, 2, 2, 2);
    ListBox1 = listBox(QStringLiteral("ListBox1"), GroupBoxResult);
    ListBox1->setAccessibleName(GroupBoxResult->title());
    QPalette black = ListBox1->palette();
    black.setColor(QPalette::Text, Qt::black);
    ListBox1->setPalette(black);
    // A line wider than the list scrolls sideways, shows "…" where it is cut
    // and, when the mouse rests on it, itself whole in a hint.
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui::installCellHint(ListBox1);
    ListBox1->setMinimumHeight(listHeight(ListBox1, minimumResultLines));
    resultLayout->addWidget(ListBox1);
    lower->addWidget(GroupBoxResult, 1);

    GroupBox1 = new QGroupBox(Panel2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(58);
    lower->addWidget(GroupBox1);
    BitBtn6 = button(QStringLiteral("BitBtn6"), QStringLiteral("Печать результатов"), ui::Picture::Print, 32,
                     GroupBox1, QRect(224, 11, 169, 41));
    BitBtn5 = button(QStringLiteral("BitBtn5"), QStringLiteral("Выход"), ui::Picture::Exit, 20, GroupBox1,
                     QRect(550, 15, 91, 33));

    // Keyboard order.
    setTabOrder(ListBox2, wwIncrementalSearch1);
    setTabOrder(wwIncrementalSearch1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setTabOrder(BitBtn4, BitBtn5);
    setTabOrder(BitBtn5, BitBtn6);
    setTabOrder(BitBtn6, ListBox1);
}

void TForm2::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout()->setMenuBar(MainMenu1);

    QMenu* database = MainMenu1->addMenu(QStringLiteral("База данных"));
    N2 = database->addAction(ui::picture(ui::Picture::Database, 16),
                             QStringLiteral("Лекарственных средств (локальная)"));
    N9 =
        database->addAction(ui::picture(ui::Picture::Sync, 16), QStringLiteral("Синхронизация с интернетом"));
    QMenu* feedback = MainMenu1->addMenu(QStringLiteral("Обратная связь"));
    N7 = feedback->addAction(QStringLiteral("Отправить пожелания авторам"));
    QMenu* help = MainMenu1->addMenu(QStringLiteral("Справка"));
    N4 = help->addAction(QStringLiteral("О разработчиках"));
    N5 = help->addAction(QStringLiteral("История изменений"));
    N8 = MainMenu1->addAction(QStringLiteral("Выход"));

    N2->setObjectName(QStringLiteral("N2"));
    N9->setObjectName(QStringLiteral("N9"));
    N7->setObjectName(QStringLiteral("N7"));
    N4->setObjectName(QStringLiteral("N4"));
    N5->setObjectName(QStringLiteral("N5"));
    N8->setObjectName(QStringLiteral("N8"));
}

void TForm2::connectHandlers()
{
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm2::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm2::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm2::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm2::BitBtn6Click);
    connect(N2, &QAction::triggered, this, &TForm2::N2Click);
    connect(N4, &QAction::triggered, this, &TForm2::N4Click);
    connect(N5, &QAction::triggered, this, &TForm2::N5Click);
    connect(N7, &QAction::triggered, this, &TForm2::N7Click);
    connect(N8, &QAction::triggered, this, &TForm2::N8Click);
    connect(N9, &QAction::triggered, this, &TForm2::N9Click);
    // The box reports focus moves inside the window only, not the window
    // losing its activation to a message box or a menu. On entering it
    // nothing is to be done: the box itself stands in for the Russian layout
    // from each time it gains the focus.
    connect(wwIncrementalSearch1, &ui::IncrementalSearch::left, this, &TForm2::wwIncrementalSearch1Exit);
}

void TForm2::openCompletionData()
{
    wwIncrementalSearch1->setValues(checker::completionData(m_local, m_tableNames));
}

QStringList TForm2::selectedNames() const
{
    QStringList out;
    for (int i = 0; i < ListBox2->count(); ++i)
        out << ListBox2->item(i)->text();
    return out;
}

QStringList TForm2::resultLines() const
{
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out << ListBox1->item(i)->text();
    return out;
}

void TForm2::showEvent(QShowEvent* event)
{
    ui::Dialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        wwIncrementalSearch1->setFocus(Qt::OtherFocusReason);
        m_showing = true;
        ui::guarded(m_messages, [this] { FormShow(); });
        m_showing = false;
    }
}

void TForm2::FormShow()
{
    // The news check of the history window runs as the main window is shown.
    m_commands.newsCheck();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TForm2::FormClose()
{
    m_termination.request();
}

void TForm2::reject()
{
    // Esc does not end the main window; only the three ending commands do.
}

void TForm2::endModal()
{
    // Asked while the window is being shown (from the news window), the
    // modal display has not begun: it does not begin then (exec()).
    if (!m_showing)
        QDialog::done(QDialog::Rejected);
}

int TForm2::exec()
{
    // Shown modally, as the modal display would show it.
    setAttribute(Qt::WA_ShowModal, true);
    show();
    if (m_termination.requested()) {
        hide();
        return QDialog::Rejected;
    }
    return ui::Dialog::exec();
}

void TForm2::BitBtn5Click()
{
    m_termination.request();
}

void TForm2::N8Click()
{
    m_termination.request();
}

void TForm2::wwIncrementalSearch1Exit()
{
    ui::guarded(m_messages, [this] {
        const std::optional<QString> held = m_names.heldName(wwIncrementalSearch1->text());
        if (!held)
            return;
        const QString question = QStringLiteral("Данный препарат представлен в базе как: ") + *held +
                                 QStringLiteral(". Исправить?");
        if (m_messages.ask(ui::MsgKind::Warning, question))
            wwIncrementalSearch1->setText(*held);
    });
}

void TForm2::BitBtn1Click()
{
    ui::guarded(m_messages, [this] {
        const QString text = wwIncrementalSearch1->text();
        if (m_names.inTable(text)) {
            ListBox2->addItem(text);
            wwIncrementalSearch1->clear();
            wwIncrementalSearch1->setFocus(Qt::OtherFocusReason);
        } else {
            m_messages.tell(ui::MsgKind::Warning, notInTable);
        }
    });
}

void TForm2::BitBtn2Click()
{
    QListWidgetItem* item = ListBox2->currentItem();
    if (!item || !item->isSelected())
        return;
    delete ListBox2->takeItem(ListBox2->row(item));
    // The list moves the highlight to the next item; a second click must not
    // remove that one too.
    ListBox2->setCurrentItem(nullptr);
    ListBox2->clearSelection();
}

void TForm2::BitBtn3Click()
{
    ListBox2->clear();
}

void TForm2::BitBtn4Click()
{
    ui::guarded(m_messages, [this] {
        ui::BusyCursor busy;
        try {
            showCalculation(checker::Calculation(ZQuery1, ZQuery2_proverka,
                                                 checker::Calculation::Strategy::Candidates, &m_tableNames)
                                .run(selectedNames()));
        } catch (const checker::CalculationFailure& e) {
            // The lines appended before the failure stay; the error box follows.
            showCalculation(e.partial());
            throw;
        }
    });
}

void TForm2::showCalculation(const checker::CalculationResult& result)
{
    ListBox1->clear();
    ListBox1->addItems(result.lines);
    // The positions of the last calculation stay until a clean-up step replaces them.
    if (result.cleanedUp) {
        ListBox3->clear();
        for (int position : result.emptyPositions)
            ListBox3->addItem(QString::number(position));
    }
}

void TForm2::BitBtn6Click()
{
    ui::guarded(m_messages, [this] { ppReport1.print(resultLines(), this); });
}

void TForm2::N2Click()
{
    ui::guarded(m_messages, [this] { m_commands.showBrowser(); });
}

void TForm2::N4Click()
{
    ui::guarded(m_messages, [this] { m_commands.showAbout(); });
}

void TForm2::N5Click()
{
    ui::guarded(m_messages, [this] { m_commands.showHistory(); });
}

void TForm2::N7Click()
{
    ui::guarded(m_messages, [this] { m_commands.showFeedback(); });
}

void TForm2::N9Click()
{
    // A successful run ends the program: the user restarts it to work with what was pulled.
    ui::guarded(m_messages, [this] {
        if (m_commands.synchronise())
            m_termination.request();
    });
}
