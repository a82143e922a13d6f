#include "store/Info.h"

namespace store::info
{

// --- Change history and news notice ---

QString historyStatement()
{
    return QStringLiteral("select * from `info` order by `date_` desc");
}

QString unreadStatement()
{
    return QStringLiteral("select * from `info` where `new` = \"1\" order by `date_` desc");
}

QString markReadStatement()
{
    // Sent with its two trailing blanks.
    return QStringLiteral("UPDATE `info` SET `new` = \"0\"  ");
}

} // namespace store::info
