/*
 * Builds the interaction table browser as three stacked strips: a search box, the grid, and a row
 * of counts with a close button. The grid, the search box and the record count all follow
 * wwDataSource1, and the grid and the search box pass the current row to each other. Each show
 * that the window system did not start runs FormShow through ui::guarded. FormShow reopens the
 * result, refills the search values and sets the medicine count. placeCounts then moves the count
 * captions so that a wide number cannot run into the next caption. Esc is swallowed, so only the
 * button or the close box ends the window.
 */
#include "views/TForm4.h"

#include "store/KeyedResult.h"
#include "store/Vzaumod.h"
#include "ui/BusyCursor.h"
#include "ui/DataGrid.h"
#include "ui/Guarded.h"
#include "ui/Icons.h"
#include "ui/IncrementalSearch.h"
#include "ui/RecordCountLabel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace
{

QLabel* label(const QString& name, const QString& text, QWidget* parent, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QWidget* strip(const QString& name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

TForm4::TForm4(store::Connection& local, ui::Messages& messages, QWidget* parent)
    : ui::Dialog({QStringLiteral("Form4"), QStringLiteral("База данных препаратов"),
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                  QSize(823, 471)},
                 parent),
      ZQuery2(local), m_messages(messages)
{
    // Parented to the window, so it is destroyed with it.
    wwDataSource1 = new store::KeyedResult(local, store::vzaumod::browserResult(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top strip: the search box.
    Panel1 = strip(QStringLiteral("Panel1"), this);
    Panel1->setFixedHeight(41);
    layout->addWidget(Panel1);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Поиск:"), Panel1, 16, 16);
    wwIncrementalSearch1 = new ui::IncrementalSearch(Panel1);
    wwIncrementalSearch1->setObjectName(QStringLiteral("wwIncrementalSearch1"));
    wwIncrementalSearch1->setGeometry(56, 8, 729, 21);
    Label1->setBuddy(wwIncrementalSearch1);
    wwIncrementalSearch1->setAccessibleName(QStringLiteral("Поиск"));

    // Middle strip: the grid.
    Panel2 = strip(QStringLiteral("Panel2"), this);
    // Stretch 1: the middle strip takes all the height the two fixed strips (41 and 54) leave, so
    // resizing the window resizes only the grid.
    layout->addWidget(Panel2, 1);
    auto* middle = new QVBoxLayout(Panel2);
    middle->setContentsMargins(0, 0, 0, 0);
    wwDBGrid1 = new ui::DataGrid(Panel2);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setAccessibleName(QStringLiteral("Таблица взаимодействий"));
    wwDBGrid1->setTitleFont(ui::dialogFont(10, true));
    wwDBGrid1->setTitleColor(QColor(0, 0, 128));
    wwDBGrid1->setIndicator(true);
    wwDBGrid1->setColumnLines(true);
    wwDBGrid1->setRowLines(true);
    wwDBGrid1->setColumns({{QStringLiteral("mnn1"), 19, QStringLiteral("Препарат 1")},
                           {QStringLiteral("mnn2"), 25, QStringLiteral("Препарат 2")},
                           {QStringLiteral("effect"), 68, QStringLiteral("Эффект")},
                           {QStringLiteral("Поле4"), 11, QStringLiteral("Др")}});
    wwDBGrid1->setResult(wwDataSource1);
    middle->addWidget(wwDBGrid1);

    // Bottom strip: the counts and the button.
    Panel3 = strip(QStringLiteral("Panel3"), this);
    Panel3->setFixedHeight(54);
    layout->addWidget(Panel3);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Количество сигнатур:"), Panel3, 16, 16);
    LMDDBInformationLabel1 = new ui::RecordCountLabel(Panel3);
    LMDDBInformationLabel1->setObjectName(QStringLiteral("LMDDBInformationLabel1"));
    Label2->setBuddy(LMDDBInformationLabel1);
    LMDDBInformationLabel1->setResult(wwDataSource1);
    // Directly right of its caption, its text on the caption's line.
    LMDDBInformationLabel1->move(Label2->geometry().right() + 4, 16 - 2);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Количество препаратов:"), Panel3, 184, 16);
    Label4 = label(QStringLiteral("Label4"), QString(), Panel3, 312, 16);
    Label3->setBuddy(Label4);
    BitBtn1 = new QPushButton(ui::picture(ui::Picture::Abort, 16), QStringLiteral("Закрыть"), Panel3);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(704, 8, 83, 33);
    // Not auto-default, so focusing it does not make it the default button, and Enter in the
    // search box does not close the window.
    BitBtn1->setAutoDefault(false);
    // done() ends the exec() in showBrowser.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // The counts keep their places unless a wide number pushes them right.
    connect(wwDataSource1, &QAbstractItemModel::modelReset, this, &TForm4::placeCounts);
    // placeCounts reads the record-count label's width; these signals mark when the result, and so
    // the label's number, may have changed.
    connect(wwDataSource1, &store::Result::openChanged, this, &TForm4::placeCounts);
    // Run once so the captions start at their laid-out places before any data is read.
    placeCounts();

    // One current row for the grid and the search box.
    connect(wwIncrementalSearch1, &ui::IncrementalSearch::currentRowChanged, wwDBGrid1,
            &ui::DataGrid::setCurrentRow);
    // With both links, moving in the grid moves the search box's row, and a search hit moves the
    // grid.
    connect(wwDBGrid1, &ui::DataGrid::currentRowChanged, wwIncrementalSearch1,
            &ui::IncrementalSearch::setCurrentRow);
}

TForm4::~TForm4() = default;

void TForm4::placeCounts()
{
    // Example: the record count at x=130 and 40 wide ends at 170; 170+6=176 is below 184, so
    // Label3 stays at 184. At 70 wide it ends at 200, and Label3 moves to 206. Label4 follows
    // Label3 the same way, with a 2-pixel gap and 312 as its floor.
    Label3->move(qMax(184, LMDDBInformationLabel1->x() + LMDDBInformationLabel1->width() + 6), 16);
    Label4->move(qMax(312, Label3->x() + Label3->width() + 2), 16);
}

void TForm4::showBrowser()
{
    // Blocks until done() or the close box; the show event raised inside it loads the data.
    exec();
}

void TForm4::FormShow()
{
    // Reading the keys of a large table takes a moment.
    ui::BusyCursor busy;
    // The result's followers (grid, search box, record count) see it closed
    // until it is open again, also when the statement fails.
    wwDataSource1->close();
    // Cleared before open(), so if open() throws, the search box holds no values from the previous
    // contents.
    wwIncrementalSearch1->setValues(store::DistinctValues());
    wwDataSource1->open();
    wwIncrementalSearch1->setValues(wwDataSource1->takeSearchValues());

    // The groups were counted as the result was read, where they can be.
    int medicines = wwDataSource1->groupCount();
    // A negative count means the groups could not be counted while reading; then the count
    // statement runs on ZQuery2, and its number of rows is taken as the number of medicines.
    if (medicines < 0) {
        ZQuery2.openSql({store::vzaumod::medicineCountStatement()});
        medicines = ZQuery2.recordCount();
    }
    Label4->setText(QString::number(medicines));
    // Label4 is sized to its new number. placeCounts rechecks the captions, since the record count
    // may have changed width with the reopened result.
    Label4->adjustSize();
    placeCounts();
}

void TForm4::showEvent(QShowEvent* event)
{
    ui::Dialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when the window is restored,
    // and does not reload the data.
    if (event->spontaneous())
        return;
    // After FormShow, the search box takes the focus so typing searches at once.
    ui::guarded(m_messages, [this] { FormShow(); });
    wwIncrementalSearch1->setFocus(Qt::OtherFocusReason);
}

void TForm4::keyPressEvent(QKeyEvent* event)
{
    // Esc does not close the browser: it has no cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted and not passed on, so QDialog never sees this Esc and does not reject; Esc with
        // a modifier still goes to the base.
        event->accept();
        return;
    }
    ui::Dialog::keyPressEvent(event);
}
