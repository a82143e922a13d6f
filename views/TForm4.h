#pragma once

#include "store/Query.h"
#include "ui/Window.h"
#include "views/core/Browser.h"

class QLabel;
class QPushButton;
class QWidget;

namespace store
{
class Connection;
class PagedResult;
struct TableNames;
} // namespace store
namespace ui
{
class DataGrid;
class IncrementalSearch;
class Messages;
class RecordCountLabel;
} // namespace ui

// The interaction table browser: the whole local interaction table with a
// search box that jumps to a medicine, the number of rows and the number of
// distinct medicine names. It only reads.
//
// The grid, the search box and the record count follow one result
// (wwDataSource1, the browser's result "select * from `vzaumod`") and share
// its current row. The result is read a page at a time as the grid shows it
// (views::openBrowser()).
class TForm4 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection its data components are bound to; names:
    // the interaction table's names kept for the run; messages: the
    // program's message boxes.
    TForm4(store::Connection& local, store::TableNames& names, ui::Messages& messages,
           QWidget* parent = nullptr);
    ~TForm4() override;

    // Shows the browser modally (N2Click of the main window).
    void showBrowser();

    // Controls by their names.
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    ui::IncrementalSearch* wwIncrementalSearch1 = nullptr;
    ui::DataGrid* wwDBGrid1 = nullptr;
    QLabel* Label2 = nullptr;
    ui::RecordCountLabel* LMDDBInformationLabel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // Data components on the local connection: the browser's result and the
    // count query.
    store::PagedResult* wwDataSource1 = nullptr;
    store::Query ZQuery2;

public slots:
    // Loads the result and the counts, under the busy mouse pointer; runs at
    // every showing, before the window is displayed. Throws store::DbFailure
    // when a statement fails; what was loaded before stays.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeCounts();

    store::Connection& m_local;
    store::TableNames& m_names;
    views::BrowserMemory m_memory;
    ui::Messages& m_messages;
};
