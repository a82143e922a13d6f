#pragma once

#include "checker/ResultReport.h"
#include "checker/calc/NameLookup.h"
#include "store/Query.h"
#include "ui/Window.h"

#include <QStringList>

class QGroupBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QWidget;
class QAction;

namespace store
{
class Connection;
struct TableNames;
} // namespace store
namespace ui
{
class IncrementalSearch;
class Messages;
class Termination;
} // namespace ui
namespace checker
{
class MainCommands;
struct CalculationResult;
} // namespace checker

// The main window: the search box and the selected list above, the result
// list below, the menu to the other windows. Shown modally once per run.
class TForm2 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection its data components are bound to; names:
    // the interaction table's names kept for the run; messages: the
    // program's message boxes; commands: what the menu opens; termination:
    // the run's termination request, which the ending commands make.
    TForm2(store::Connection& local, store::TableNames& names, ui::Messages& messages,
           checker::MainCommands& commands, ui::Termination& termination, QWidget* parent = nullptr);
    ~TForm2() override;

    // Opens the completion data ZTable1 of the search box: every mnn1 of
    // vzaumod, in the order the server returns the table, held as distinct
    // values (checker::completionData(), ui::IncrementalSearch). Throws
    // store::DbFailure.
    void openCompletionData();

    // Lines of the selected list and the result list.
    QStringList selectedNames() const;
    QStringList resultLines() const;

    // Controls by their names.
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QGroupBox* GroupBoxSearch = nullptr;
    QGroupBox* GroupBoxSelected = nullptr;
    QGroupBox* GroupBoxResult = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    ui::IncrementalSearch* wwIncrementalSearch1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QListWidget* ListBox3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N9 = nullptr;
    QAction* N7 = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;
    QAction* N8 = nullptr;

    // Data components on the local connection.
    store::Query ZQuery1;
    store::Query ZQuery2_proverka;
    // The results report, laid out once; each print puts the current lines into it.
    checker::ResultReport ppReport1;

public slots:
    // Each handler under the control or event that runs it.
    // The window shown for the first time: the news check.
    void FormShow();
    // "Добавить в список"
    void BitBtn1Click();
    // "Удалить из списка"
    void BitBtn2Click();
    // "Отчистить список"
    void BitBtn3Click();
    // "Произвести расчет"
    void BitBtn4Click();
    // "Выход" (the button in the bottom bar)
    void BitBtn5Click();
    // "Печать результатов"
    void BitBtn6Click();
    // "База данных" -> "Лекарственных средств (локальная)"
    void N2Click();
    // "Справка" -> "О разработчиках"
    void N4Click();
    // "Справка" -> "История изменений"
    void N5Click();
    // "Обратная связь" -> "Отправить пожелания авторам"
    void N7Click();
    // "Выход" (the menu bar)
    void N8Click();
    // "База данных" -> "Синхронизация с интернетом"
    void N9Click();
    // The focus leaves the search box: the alias question.
    void wwIncrementalSearch1Exit();

    // Ends the modal display (used by the termination request).
    void endModal();

    // Shows the window modally. Showing it runs the news check, whose window
    // may end the program (a termination request while it is open): then no
    // modal display follows.
    int exec() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormClose();
    void buildLayout();
    void buildMenu();
    void connectHandlers();
    // Puts a calculation's lines into ListBox1 and, once its clean-up step
    // ran, the empty positions into ListBox3.
    void showCalculation(const checker::CalculationResult& result);

    store::Connection& m_local;
    store::TableNames& m_tableNames;
    ui::Messages& m_messages;
    checker::MainCommands& m_commands;
    ui::Termination& m_termination;
    // The window's show step runs (the news check with it).
    bool m_showing = false;
    checker::NameLookup m_names;
    bool m_shownOnce = false;
};
