/*
 * Forwards each menu command to its target window, and builds the run's windows so that each one
 * receives objects made before it: first the holder's connection, names and queries, then the main
 * window as the parent of the rest.
 */
#include "app/Windows.h"

#include "ui/ModalWindows.h"

#include "checker/TForm2.h"
#include "exchange/TForm6.h"
#include "exchange/TForm7.h"
#include "views/TAboutBox.h"
#include "views/TForm4.h"
#include "views/TForm5.h"

namespace app
{

void MainWindowCommands::newsCheck()
{
    // A main window shown without the change history (in tests) checks nothing.
    if (m_targets.history)
        m_targets.history->newsCheck();
}

void MainWindowCommands::showBrowser()
{
    if (m_targets.browser)
        m_targets.browser->showBrowser();
}

void MainWindowCommands::showAbout()
{
    if (m_targets.about)
        m_targets.about->exec();
}

void MainWindowCommands::showHistory()
{
    if (m_targets.history)
        m_targets.history->showHistory();
}

void MainWindowCommands::showFeedback()
{
    if (m_targets.feedback)
        m_targets.feedback->exec();
}

bool MainWindowCommands::synchronise()
{
    return m_targets.synchronisation && m_targets.synchronisation->synchronise();
}

Windows::Windows(const TForm1::Options& options, ui::Messages& messages, ui::Termination& termination)
    : m_termination(termination)
{
    // Until the holder window sets what ending means: a message box of the
    // start is closed, and the start step ends.
    m_termination.setAction([] { ui::closeModalWindows(); });
    // The holder's constructor runs the start step. If an end is requested during it, the action
    // above closes the step's message boxes.
    m_holder = std::make_unique<TForm1>(options, messages, m_termination);
    store::Connection& local = m_holder->ZConnection1;
    m_main = std::make_unique<TForm2>(local, m_holder->names, messages, m_commands, m_termination);
    TForm2* parent = m_main.get();
    m_about = std::make_unique<TAboutBox>(parent);
    m_browser = std::make_unique<TForm4>(local, m_holder->names, messages, parent);
    m_history = std::make_unique<TForm5>(local, parent);
    m_feedback = std::make_unique<TForm6>(local, m_holder->ZQuery2, messages, parent);
    m_synchronisation =
        std::make_unique<TForm7>(local, m_holder->ZQuery2, m_holder->ZTable1, messages, parent);
    m_commands.setTargets(
        {m_about.get(), m_browser.get(), m_history.get(), m_feedback.get(), m_synchronisation.get()});
}

Windows::~Windows()
{
    // Cleared first, so that a command reaching the commands object during the teardown finds no
    // window rather than a destroyed one.
    m_commands.setTargets({});
    m_synchronisation.reset();
    m_feedback.reset();
    m_history.reset();
    m_browser.reset();
    m_about.reset();
    m_main.reset();
    // The actions the holder set capture the main window or the holder itself. Clearing the action
    // before the holder's destruction, which stops the server, keeps a request made then from
    // calling into them.
    m_termination.setAction(nullptr);
    m_holder.reset();
}

void Windows::run()
{
    // A failed check during the holder's construction has already requested the end, and then no
    // window is shown.
    if (!m_termination.requested())
        m_holder->showHolder(*m_main);
}

} // namespace app
