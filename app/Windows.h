#pragma once

#include "app/TForm1.h"
#include "checker/MainCommands.h"
#include "ui/core/Termination.h"

#include <memory>

class TAboutBox;
class TForm2;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

namespace ui
{
class Messages;
}

namespace app
{

// What the main window's menu opens, and the news check, each on its window.
// The main window receives this object when it is created; the windows it
// opens are created after it (they are its children) and handed in then. A
// command runs only once its window is there: before (and after the windows
// are destroyed) it does nothing, and the synchronisation reports no success.
class MainWindowCommands final : public checker::MainCommands
{
public:
    struct Targets {
        TAboutBox* about = nullptr;
        TForm4* browser = nullptr;
        TForm5* history = nullptr;
        TForm6* feedback = nullptr;
        TForm7* synchronisation = nullptr;
    };
    void setTargets(const Targets& targets) { m_targets = targets; }

    void newsCheck() override;
    void showBrowser() override;
    void showAbout() override;
    void showHistory() override;
    void showFeedback() override;
    bool synchronise() override;

private:
    Targets m_targets;
};

// The seven windows of a run, one of each: created hidden in their fixed
// order (TForm1, TForm2, TAboutBox, TForm4, TForm5, TForm6, TForm7; creating
// the holder window starts the database server), each given what it uses and
// opens, and destroyed in reverse order, the holder window (and the server)
// last.
class Windows
{
public:
    // messages: the program's message boxes, for every window; termination:
    // the run's termination request, which the windows make and whose
    // action they set (the program's top also makes it when the system asks
    // the program to end).
    Windows(const TForm1::Options& options, ui::Messages& messages, ui::Termination& termination);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Shows the holder window, and through it the main window, unless the
    // start-up has already asked to end. Returns when the program is to end.
    void run();

private:
    ui::Termination& m_termination;
    MainWindowCommands m_commands;
    std::unique_ptr<TForm1> m_holder;
    std::unique_ptr<TForm2> m_main;
    std::unique_ptr<TAboutBox> m_about;
    std::unique_ptr<TForm4> m_browser;
    std::unique_ptr<TForm5> m_history;
    std::unique_ptr<TForm6> m_feedback;
    std::unique_ptr<TForm7> m_synchronisation;
};

} // namespace app
