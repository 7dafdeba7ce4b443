// Test program of the desktop window half. It runs under a virtual display
// (xvfb-run) with the program's own application object, whose start-up is
// not run: each test builds the windows it needs.

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include "MainApp.h"

using namespace salvora;

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no display

    if (!wxEntryStart(argc, argv)) {
        // No wxEntryCleanup after a failed start: GTK would abort.
        std::fprintf(stderr, "no X display: run under xvfb-run -a\n");
        return 1;
    }
    wxInitAllImageHandlers();
    wxTheApp->SetAppName("Salvora");
    // A log message would otherwise open a modal box at the next idle pass
    // and hang the run; tests that look at messages install their own target.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE_AT(file.utf8_str(), line) << "wxASSERT " << cond << " in " << func << ": " << msg;
    });

    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
