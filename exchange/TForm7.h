#pragma once

#include "exchange/core/Synchronisation.h"
#include "store/Query.h"
#include "ui/Window.h"

#include <QElapsedTimer>

class QGroupBox;
class QProgressBar;
class QPushButton;

namespace store
{
class Connection;
class Table;
} // namespace store

// The synchronisation progress window, shown (not modally) while a run
// pulls rows from the project's server.
class TForm7 : public ui::Dialog, private exchange::SyncProgress
{
    Q_OBJECT
public:
    // local: the local connection; remote: the query that runs statements on
    // the project's server; table: the local vzaumod through which pulled
    // rows are appended (the holder window's ZQuery2 and ZTable1); messages:
    // the program's message boxes.
    TForm7(store::Connection& local, store::Query& remote, store::Table& table, ui::Messages& messages,
           QWidget* parent = nullptr);

    // One synchronisation run (N9Click of the main window). Returns true when
    // it succeeded: the program is then to end.
    bool synchronise();

    // Rows pulled by every run of this program run so far.
    int position() const { return m_position; }

    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // The query on the local connection.
    store::Query ZQuery1;

public slots:
    // Esc and "Закрыть" leave the window as it is.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showProgress() override;
    void setMaximum(int maximum) override;
    void advance() override;
    void closeProgress() override;
    void repaintNow();

    exchange::Synchronisation m_sync;
    int m_position = 0;
    QElapsedTimer m_sincePaint;
};
