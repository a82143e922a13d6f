#pragma once

#include "store/Query.h"
#include "ui/Window.h"
#include "views/core/News.h"

class QLabel;
class QPushButton;
class QWidget;

namespace store
{
class Connection;
class ResultModel;
} // namespace store
namespace ui
{
class DataGrid;
}

// The change history window: the news items of `info`, newest first. At
// start-up it also announces the unread items under a red notice (the news
// check), after which every item is marked read.
class TForm5 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection its data components are bound to.
    explicit TForm5(store::Connection& local, QWidget* parent = nullptr);
    ~TForm5() override;

    // The news check, run as the main window is shown: the unread items, if
    // any, under the notice; once the window is closed every item is marked
    // read. Throws store::DbFailure when a statement fails (a failed update
    // leaves every flag as it was).
    void newsCheck();
    // The whole change history (N5Click of the main window); marks nothing.
    // Throws store::DbFailure when the statement fails, before the window shows.
    void showHistory();

    // How a date_ value is shown: the short date form of the program's
    // locale (Russian: dd.MM.yyyy). Other text passes unchanged.
    static QString dateText(const QString& value);

    // Controls by their names.
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    ui::DataGrid* wwDBGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // Data components on the local connection.
    store::Query ZQuery1;
    store::ResultModel* wwDataSource1 = nullptr;

private:
    views::News m_news;
};
