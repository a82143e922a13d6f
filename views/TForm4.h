#pragma once

#include "ui/Window.h"

namespace store
{
class Connection;
}

// The interaction table browser.
class TForm4 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection its data components are bound to.
    explicit TForm4(store::Connection& local, QWidget* parent = nullptr);

    // Shows the browser modally (N2Click of the main window).
    void showBrowser();

private:
    store::Connection& m_local;
};
