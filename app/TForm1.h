#pragma once

#include "app/lifecycle/IndexBuild.h"
#include "app/lifecycle/ServerCommands.h"
#include "app/lifecycle/ServerLifecycle.h"
#include "store/Connection.h"
#include "store/NameIndex.h"
#include "store/Query.h"
#include "store/ResultModel.h"
#include "store/Table.h"
#include "ui/Window.h"

#include <QEventLoop>
#include <QWidget>
#include <memory>

class QTableView;
class TForm2;
namespace ui
{
class Messages;
class Termination;
} // namespace ui

// The holder window. It owns the local and the remote connection and the
// check query; its creation starts the private database server, its
// destruction stops it. It never reaches the screen while the main window is
// open: it shows itself only when the main window could not be opened.
class TForm1 : public ui::Window<QWidget>
{
    Q_OBJECT
public:
    struct Options {
        // Where the program file lies; its folder is the program folder.
        QString programFile;
        // Tests stop their own server on their own port.
        app::ServerLifecycle::Options server;
    };

    // messages: the program's message boxes; termination: the run's
    // termination request, whose action the holder window sets.
    TForm1(const Options& options, ui::Messages& messages, ui::Termination& termination,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the holder window: its show step opens the main window's
    // completion data and shows the main window modally. Returns when the
    // program is to end.
    void showHolder(TForm2& main);

    // The database layer's message of a failed connection check at start-up
    // (the user sees only the fixed message); empty after a good start.
    QString checkError() const;

    // The local and the remote connection; the other windows receive the one
    // they use through their constructors.
    store::Connection ZConnection1;
    store::Connection ZConnection2;
    // The check query on the local connection.
    store::Query ZQuery1;
    // The query that runs the remote statements (feedback send, synchronisation).
    store::Query ZQuery2;
    // The table object on the local vzaumod through which the synchronisation appends pulled rows.
    store::Table ZTable1;
    // The interaction table's names, kept for the run (the calculation, the
    // search boxes, the browser).
    store::TableNames names;
    store::ResultModel* wwDataSource1 = nullptr;
    QTableView* DBGrid1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // Returns false when the main window could not be shown.
    bool FormShow(TForm2& main);
    void FormDestroy();

    Options m_options;
    ui::Messages& m_messages;
    ui::Termination& m_termination;
    app::SystemLauncher m_launcher;
    std::unique_ptr<app::ServerLifecycle> m_server;
    // The index's build when the program is to end during it: waited for
    // once the server was told to stop.
    std::unique_ptr<app::IndexBuild> m_indexBuild;
    QEventLoop m_loop;
};
