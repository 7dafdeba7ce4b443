// Entry point of the desktop program.
#include <cstdio>

#include "MainApp.h"
#include "VersionSwitch.h"

using namespace salvora;

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // Answered before the toolkit starts: GTK refuses to start without a
    // display, and "--version" must work on a server or in a package check.
    if (AsksForVersion(argc, argv)) {
        std::fputs(VersionLine("Salvora").c_str(), stdout);
        return 0;
    }
    return wxEntry(argc, argv);
}
