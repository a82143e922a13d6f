#pragma once

#include <QIcon>

namespace ui
{

// The program's own small pictures, drawn in a few flat colours.
enum class Picture { Add, Remove, Clear, Calculate, Print, Exit, Database, Sync, Send };

QIcon picture(Picture which, int size);

} // namespace ui
