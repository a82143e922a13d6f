#pragma once

#include "ui/Window.h"

namespace store
{
class Connection;
class Query;
} // namespace store

// The feedback window.
class TForm6 : public ui::Dialog
{
    Q_OBJECT
public:
    // local: the local connection (the feedback queue); remoteQuery: the
    // holder window's query on the remote connection, for the immediate send.
    TForm6(store::Connection& local, store::Query& remoteQuery, QWidget* parent = nullptr);

private:
    store::Connection& m_local;
    store::Query& m_remoteQuery;
};
