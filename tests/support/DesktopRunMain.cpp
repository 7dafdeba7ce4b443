// The desktop run tests run inside the real application object, under Xvfb:
// the start-up is MainApp::OnInit itself, and the windows are the program's.

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "MainApp.h"

using namespace salvora;

wxIMPLEMENT_APP_NO_MAIN(MainApp);

namespace {

// Start-up is driven by each test through MainApp::OnInit; the runs need
// what its first step gives them: the JPEG decoder of the complete-only check.
class TestApp : public MainApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no display

    // Nothing a test does may touch the preferences of the user running it.
    const wxString config = wxFileName::CreateTempFileName("salvora-run-config-");
    wxRemoveFile(config);
    setenv("XDG_CONFIG_HOME", config.utf8_str(), 1);

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "no X display: run under xvfb-run -a\n");
        return 1;
    }
    if (!wxTheApp->CallOnInit())
        return 1;
    // A wxLogError would otherwise open a modal box and hang the run.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE_AT(file.utf8_str(), line) << "wxASSERT " << cond << " in " << func << ": " << msg;
    });
    // The progress dialog yields through the active loop: give it one.
    wxGUIEventLoop loop;
    wxEventLoopBase::SetActive(&loop);

    const int rc = RUN_ALL_TESTS();

    wxEventLoopBase::SetActive(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(config, wxPATH_RMDIR_RECURSIVE);
    // End without running static destructors. The library keeps a static
    // mutex for its per-thread data, created on first use and destroyed at
    // exit; a detached worker that ended long before last locked it inside
    // the library's own thread-exit code, which no join orders before the
    // exit, so a thread checker reports the destruction as a race. Nothing
    // of ours is involved, and nothing is left to flush but the streams.
    std::fflush(nullptr);
    std::_Exit(rc);
}
