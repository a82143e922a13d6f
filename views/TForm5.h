#pragma once

#include "ui/Window.h"

namespace store
{
class Connection;
}

// The change history window, also used for the news notice at start-up.
class TForm5 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection its data components are bound to.
    explicit TForm5(store::Connection& local, QWidget* parent = nullptr);

    // The news check, run as the main window is shown.
    void newsCheck();
    // The whole change history (N5Click of the main window).
    void showHistory();

private:
    store::Connection& m_local;
};
