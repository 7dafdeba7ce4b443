#pragma once
// The desktop program's application object, its traits and its log target.

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/cursor.h>
#include <wx/generic/logg.h>
#include <wx/help.h>
#include <wx/log.h>

namespace salvora {

class MainApp : public wxApp {
public:
    MainApp();
    ~MainApp() override;

    bool OnInit() override;
    int OnExit() override;
    wxAppTraits* CreateTraits() override;

    void LoadPreferences();
    void SavePreferences();
    /// SIGTERM (the session ending) ends the program as the console program
    /// ends: a run is cancelled, its report closed as interrupted, then the
    /// windows close. Installed by OnInit.
    void CatchTermination();

    // Identity texts of the product.
    wxString productName;   ///< "Salvora"
    wxString vendorName;    ///< "Tarvel Software"
    wxString versionText;   ///< "Salvora Version 2.6"
    wxString rightsNotice;
    wxString licenceText;
    wxString buildNote;     ///< empty
    wxString extraNotice;   ///< empty

    wxString programFolder;  ///< where the help book lies
    wxString lastPath;       ///< folder last used in the file dialogs
    wxCursor busyCursor;     ///< shown while an extraction runs
    wxHelpControllerBase* helpController = nullptr;  ///< owned; null after a usage exit
    bool helpBookLoaded = false;  ///< the controller holds the book (else Help explains)
};

class MyAppTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override;
};

/// Shows the main thread's log messages in message boxes; errors get a Copy
/// button that puts the text on the clipboard.
class MyLogGui : public wxLogGui {
public:
    /// Where a line of the box is broken when it has no shorter way.
    static constexpr size_t kResultBoxColumns = 90;

protected:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
};

}  // namespace salvora

// Outside the namespace: the library defines wxGetApp() in the global one.
wxDECLARE_APP(salvora::MainApp);
