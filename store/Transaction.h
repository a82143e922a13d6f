#pragma once

#include "store/Connection.h"

namespace store
{

// The statements run on the connection while an object of this kind lives
// take effect together, once commit() is called, or not at all: leaving the
// scope without commit() (a failure thrown) undoes them.
class Transaction
{
public:
    explicit Transaction(Connection& connection) : m_connection(connection)
    {
        m_connection.beginTransaction();
    }
    ~Transaction() { m_connection.rollback(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() { m_connection.commit(); }

private:
    Connection& m_connection;
};

} // namespace store
