#pragma once

#include "ui/Window.h"

namespace store
{
class Connection;
class Query;
} // namespace store

// The synchronisation progress window.
class TForm7 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection; remoteQuery: the holder window's query on
    // the remote connection; pulledRows: the holder window's table object on
    // the local vzaumod, through which pulled rows are appended.
    TForm7(store::Connection& local, store::Query& remoteQuery, store::Query& pulledRows,
           QWidget* parent = nullptr);

    // The synchronisation with the project's server (N9Click of the main window).
    void synchronise();

private:
    store::Connection& m_local;
    store::Query& m_remoteQuery;
    store::Query& m_pulledRows;
};
