#pragma once

#include "app/TForm1.h"

namespace app
{

// Creates the seven windows, hidden, in their fixed order. Creating the
// holder window starts the database server.
void createWindows(const TForm1::Options& options);
// Destroys them in reverse order, the holder window (and the server) last.
void destroyWindows();

} // namespace app
