// Entry point of the desktop program.
#include <cstdio>
#include <string>
#include <vector>

#include "ArgumentEncoding.h"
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
    ReadArgumentsAsUtf8();
    // The library settles its idea of the locale's character set before
    // main, so under the C locale it would read "bild_ä.bin" byte by byte.
    // The arguments are handed over already read: as UTF-8, the convention
    // for file names here, and in the locale's own encoding when they are
    // not UTF-8 at all.
    std::vector<std::wstring> texts;
    for (int i = 0; i < argc; ++i) {
        wxString text = wxString::FromUTF8(argv[i]);
        if (text.empty() && argv[i][0] != '\0')
            text = wxString(argv[i]);
        texts.push_back(text.ToStdWstring());
    }
    std::vector<wxChar*> wideArgv;
    for (std::wstring& text : texts)
        wideArgv.push_back(text.data());
    wideArgv.push_back(nullptr);
    return wxEntry(argc, wideArgv.data());
}
