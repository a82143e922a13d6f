#pragma once

namespace store
{
class Query;
}

namespace exchange
{

// Sends the whole feedback queue to the project's server: reads the queue on
// the local query, inserts every row remotely in the order the local server
// returns them (its date through the date literal conversion) in one
// transaction, then empties the queue. Returns the number of queued rows
// read. Any failure throws and leaves the queue as it was, and the project's
// server without any of its rows.
int sendQueue(store::Query& local, store::Query& remote);

} // namespace exchange
