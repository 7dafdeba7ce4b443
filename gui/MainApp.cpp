// The desktop program's application object: start-up (command-line preload
// or usage text, splash, remembered folder), the preferences file, and the
// main thread's log target.

#include "MainApp.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include <wx/clipbrd.h>
#include <wx/cmdline.h>
#include <wx/convauto.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/fs_arc.h>
#include <wx/filesys.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

#include "AboutDialog.h"
#include "CommandLineSettings.h"
#include "CommandLineTable.h"
#include "MainFrame.h"
#include "Platform.h"
#include "RunEndText.h"
#include "UsageDialog.h"
#include "Version.h"

namespace salvora {

namespace {

const char* const preferencesKey = "INIT/LAST_PATH";


// Warnings about the preferences. Where no notification service runs, the
// notice is the library's own popup, which lives only while this process runs
// its event loop; these warnings come at exit, so keep the loop going until
// the popup has been seen.
void PreferencesWarning(const wxString& productName, const wxString& message)
{
    if (ShowNotice(productName, message, wxICON_WARNING, -1))
        return;
    wxEventLoop loop;
    wxTimer shown;
    shown.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    shown.StartOnce(GenericNoticeSeconds() * 1000);
    loop.Run();
}

// Catches what is written to the message output while it lives.
class CapturedMessages : public wxMessageOutput {
public:
    CapturedMessages() : previous(wxMessageOutput::Set(this)) {}
    ~CapturedMessages() override { wxMessageOutput::Set(previous); }
    void Output(const wxString& message) override { text += message; }
    wxString text;

private:
    wxMessageOutput* previous;
};

}  // namespace

MainApp::MainApp()
    : productName(salvora::kProductName),
      vendorName(salvora::kVendorName),
      versionText(salvora::kVersionText),
      rightsNotice(salvora::kRightsNotice),
      licenceText("This program is free to use. It comes with no warranty.")
{
}

MainApp::~MainApp() = default;

wxAppTraits* MainApp::CreateTraits()
{
    return new MyAppTraits;
}

bool MainApp::OnInit()
{
    wxInitAllImageHandlers();
    wxConvAuto::SetFallbackEncoding(FallbackTextEncoding());

    SetVendorName(vendorName);
    SetVendorDisplayName(vendorName);
    SetAppName(productName);
    SetAppDisplayName(productName);
    PreparePreferencesLocation();

    programFolder = ProgramFolder();
    lastPath = wxFileName::GetCwd();

    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    helpController = CreateHelpController();
    helpBookLoaded = InitHelpController(helpController, programFolder, productName);

    wxCmdLineParser parser(argc, argv);
    parser.SetDesc(DesktopSwitchTable().data());
    int parsed;
    wxString complaint;
    {
        // The parser's own complaint ("Unknown option 'c'") goes to the
        // message output, which wxLogNull does not silence: it is caught
        // here, to be printed or shown with the usage text.
        wxLogNull quiet;
        CapturedMessages captured;
        parsed = parser.Parse(false);
        complaint = captured.text;
    }
    if (parsed != 0 || parser.Found("h")) {
        parser.SetLogo(versionText + ", " + PlatformFamily() + " GUI app\n" + rightsNotice + "\n" +
                       ProgramFileName("Salvora") +
                       " can use optional command line switches to preload settings before opening window.\n" +
                       "For command line or script, use " + ProgramFileName("Salvoracmd") + " instead.\n");
        const wxString usage = parser.GetUsageString();
        std::fputs((complaint + usage).utf8_str(), stderr);
        // A refused command line started from a desktop menu or a file
        // manager: nobody reads standard error, so the same text in a box.
        // (Asking for -h is answered on standard error only: scripts do that.)
        if (parsed != 0 && !isatty(STDERR_FILENO)) {
            UsageDialog box(nullptr, productName, complaint, usage);
            box.ShowModal();
        }
        delete helpController;
        helpController = nullptr;
        return false;
    }

    MainFrame* frame = new MainFrame();
    frame->lastPath = lastPath;
    // Sizes are stored as given (wrapped to 32 bits), shown in the window and
    // refused when EXTRACT is pressed; an input that is not there is dropped.
    ExtractionSettings& settings = frame->settings;
    salvora::ReadCommandLineSettings(parser, salvora::SwitchSet::Desktop, settings);
    if (!settings.inputPath.empty() && !wxFileName::Exists(settings.inputPath, wxFILE_EXISTS_ANY))
        settings.inputPath.clear();

    busyCursor = LoadBusyCursor();
    wxLog::FlushActive();

    AboutDialog* splash = new AboutDialog(frame, productName, versionText, rightsNotice, licenceText,
                                          buildNote, extraNotice);
    splash->splashMode = true;
    splash->ShowModal();

    LoadPreferences();
    frame->lastPath = lastPath;
    frame->Show();
    CatchTermination();

    splash->Destroy();
    return true;
}

void MainApp::CatchTermination()
{
    // The library calls the handler from the event loop, not from the signal.
    SetSignalHandler(SIGTERM, [](int) {
        // The run stops and its worker closes the report before the window goes.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<MainFrame*>(window)) {
                frame->run.StopAndWait();
                frame->Close(true);
            }
    });
}

int MainApp::OnExit()
{
    SavePreferences();
    if (helpController) {
        helpController->Quit();
        delete helpController;
        helpController = nullptr;
    }
    return wxApp::OnExit();
}

void MainApp::LoadPreferences()
{
    const wxString file = PreferencesFilePath(productName);
    if (file.empty())
        return;
    {
        // Unreadable preferences are no reason for an error box: the
        // remembered folder is a convenience, and the working folder will do.
        wxLogNull quiet;
        wxFileConfig store(productName, vendorName, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
        lastPath = store.Read(preferencesKey, lastPath);
    }
    if (!wxFileName::DirExists(lastPath))
        lastPath = wxStandardPaths::Get().GetAppDocumentsDir();
}

void MainApp::SavePreferences()
{
    // The store takes the path it is given; without a home folder there is
    // none, and the library would fall back to a dot-file nobody looks for.
    const wxString file = PreferencesFilePath(productName);
    if (file.empty()) {
        PreferencesWarning(productName, "Unable to save preferences. (E3)");
        return;
    }
    const wxString folder = wxFileName(file).GetPath();
    // ~/.config itself may be missing on a fresh account: create the whole chain.
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    if (!wxFileName::DirExists(folder)) {
        PreferencesWarning(productName, "Unable to save preferences. (E2)");
        return;
    }
    bool saved;
    {
        // The store logs its own failures, and the main window is gone by
        // now: a logged error would open a box with no window behind it,
        // which keeps the process alive until someone answers it. The
        // failure is told in the passing notice instead.
        wxLogNull quiet;
        wxFileConfig store(productName, vendorName, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
        store.Write(preferencesKey, lastPath);
        saved = store.Flush();
        if (!saved)
            store.DisableAutoSave();  // or its destructor would try, and fail, once more
    }
    if (!saved)
        PreferencesWarning(productName, "Unable to save preferences. (E1)");
    wxLog::FlushActive();
}

// --- Log target of the main thread --------------------------------------------

wxLog* MyAppTraits::CreateLogTarget()
{
    return new MyLogGui;
}

void MyLogGui::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style)
{
    // Over the window the user works in (the results window, say), so that
    // the main window does not jump in front of it.
    wxWindow* parent = wxGetTopLevelParent(wxWindow::FindFocus());
    if (!parent || parent->IsBeingDeleted() || !parent->IsShown())
        parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // Long lines are broken for the box only; Copy takes the text as it was.
    const wxString shown = WrapLongLines(message, kResultBoxColumns);
    if (style & wxICON_ERROR) {
        wxMessageDialog dialog(parent, shown, title, style | wxOK | wxCANCEL | wxCANCEL_DEFAULT);
        dialog.SetIcon(LoadProgramIcon());
        dialog.SetOKCancelLabels(wxMessageDialog::ButtonLabel(wxID_COPY), wxMessageDialog::ButtonLabel(wxID_OK));
        // The affirmative button is the one labelled Copy.
        if (dialog.ShowModal() == wxID_OK && wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(message));
            wxTheClipboard->Flush();  // keep the text after the program ends
            wxTheClipboard->Close();
        }
    } else {
        wxMessageDialog dialog(parent, shown, title, style | wxOK);
        dialog.SetIcon(LoadProgramIcon());
        dialog.ShowModal();
    }
}

}  // namespace salvora
