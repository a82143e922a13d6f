#include "ui/Russian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace ui
{

bool useRussian()
{
    // Under a locale whose character set is not UTF-8 (the POSIX locale of
    // an account without LANG, say) the X library would hand the window
    // system the Cyrillic window titles as Latin-1 garbage (WM_NAME): the C
    // library takes UTF-8 text whatever the locale.
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace ui
