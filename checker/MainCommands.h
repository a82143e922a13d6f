#pragma once

namespace checker
{

// What the main window's menu opens, and the news check it runs when it is
// first shown: each on a window of a layer above this one. The program's top
// implements it over the windows it creates.
class MainCommands
{
public:
    virtual ~MainCommands() = default;

    // The change history's news check. Throws store::DbFailure.
    virtual void newsCheck() = 0;
    // "Лекарственных средств (локальная)": the interaction table browser.
    virtual void showBrowser() = 0;
    // "О разработчиках": the about window.
    virtual void showAbout() = 0;
    // "История изменений": the whole change history. Throws store::DbFailure.
    virtual void showHistory() = 0;
    // "Отправить пожелания авторам": the feedback window.
    virtual void showFeedback() = 0;
    // "Синхронизация с интернетом": one synchronisation run; true when it
    // succeeded and the program is to end.
    virtual bool synchronise() = 0;
};

} // namespace checker
