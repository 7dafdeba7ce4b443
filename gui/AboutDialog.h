#pragma once
// The product's About box, also shown for one second as the start-up splash:
// coloured lines of text over a stretched blue gradient.

#include <wx/dialog.h>

class wxButton;
class wxTimer;
class wxTimerEvent;

namespace salvora {

class TransparentStaticText;
class wxImagePanel;

class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, const wxString& productName, const wxString& versionText,
                const wxString& rightsNotice, const wxString& licenceText, const wxString& buildNote,
                const wxString& extraNotice);
    ~AboutDialog() override;

    /// Set by the application between construction and showing: no OK
    /// button, centred on the screen, ends itself after one second.
    bool splashMode = false;

    TransparentStaticText* versionLabel = nullptr;  ///< owned
    TransparentStaticText* rightsLabel = nullptr;   ///< owned
    TransparentStaticText* licenceLabel = nullptr;  ///< owned
    TransparentStaticText* buildLabel = nullptr;    ///< owned
    wxImagePanel* imagePanel = nullptr;
    wxTimer* closeTimer = nullptr;  ///< owned; null once it has fired
    wxButton* okButton = nullptr;
    wxString buildText;
    wxString versionText;
    wxString rightsNotice;
    wxString licenceText;
    wxString extraNotice;

    void OnInitDialog(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);

private:
    void BuildContent();
    wxDECLARE_EVENT_TABLE();
};

}  // namespace salvora
