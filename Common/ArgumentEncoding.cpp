#include "ArgumentEncoding.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

namespace salvora {

void ReadArgumentsAsUtf8()
{
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") != 0)
        return;
    // The console library sets the locale from the environment when it
    // starts; the desktop one converts its arguments before it does, so the
    // character set is taken at once as well.
    setenv("LC_CTYPE", "C.UTF-8", 1);
    if (getenv("LC_ALL"))
        setenv("LC_ALL", "C.UTF-8", 1);
    setlocale(LC_CTYPE, "");
}

}  // namespace salvora
