/*
 * Shows a dialog of texts and pictures laid over a background panel, closed by its OK button or,
 * in splash mode, by a timer. The constructor stores the texts, builds the controls from them and
 * creates the timer without starting it. The init-dialog event then decides whether this showing
 * is a splash, and if so hides the button and starts the timer, whose event ends the dialog.
 */
#include "AboutDialog.h"

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

#include "Identifiers.h"
#include "ImagePanel.h"
#include "Platform.h"
#include "TransparentStaticText.h"

namespace salvora {

wxBEGIN_EVENT_TABLE(AboutDialog, wxDialog)
    EVT_INIT_DIALOG(AboutDialog::OnInitDialog)
    EVT_TIMER(ID_SPLASH_TIMER, AboutDialog::OnTimer)
wxEND_EVENT_TABLE()

namespace {

const wxString makerName = "by TARVEL SOFTWARE";
const wxString makerHost = "www.tarvelsoftware.com";

const wxColour yellow(255, 255, 0);
const wxColour buildColour(200, 200, 0);
const wxColour makerBlue(0, 128, 255);
const wxColour licenceGreen(0, 187, 85);

// The dialog's texts are set in "MS Sans Serif" where that face exists and
// in the plain sans-serif face of the Swiss family elsewhere.
wxFont AboutFont(int points, wxFontWeight weight)
{
    // Looked up once, at the first call, when the library is already running. An empty face name
    // leaves the choice to the family.
    static const wxString face = wxFontEnumerator::IsValidFacename("MS Sans Serif") ? "MS Sans Serif" : "";
    return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS).FaceName(face).Weight(weight));
}

// The label belongs to its parent window, which deletes it with its other children unless it is
// deleted earlier.
TransparentStaticText* AddText(wxWindow* parent, const wxString& text, long style, const wxColour& colour,
                               int points, wxFontWeight weight)
{
    auto* label = new TransparentStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                            wxTRANSPARENT_WINDOW | style, "staticText");
    label->SetFont(AboutFont(points, weight));
    label->SetForegroundColour(colour);
    // The font came after creation: let the sizer see the size it needs now.
    label->SetInitialSize();
    return label;
}

const long centredBothWays = wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL;

}  // namespace

AboutDialog::AboutDialog(wxWindow* parent, const wxString& productName, const wxString& versionText_,
                         const wxString& rightsNotice_, const wxString& licenceText_, const wxString& buildNote,
                         const wxString& extraNotice_)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      buildText("  Build: " + PlatformFamily() + "-unicode" + ProcessorSuffix() + buildNote),
      versionText(versionText_),
      rightsNotice(rightsNotice_),
      licenceText(licenceText_),
      extraNotice(extraNotice_)
{
    // Reads the text members, so they have to be set by the initialisers before this call.
    BuildContent();
    SetIcon(LoadProgramIcon());
    SetTitle("About " + productName + "...");
    // The owner and the id route the tick to OnTimer through the event table.
    closeTimer = new wxTimer(this, ID_SPLASH_TIMER);
}

AboutDialog::~AboutDialog()
{
    // The timer points at this dialog as its owner, so it goes first. After a splash has ended the
    // pointer is null and this does nothing.
    delete closeTimer;
    // Each label leaves its parent's list of children as it goes.
    delete licenceLabel;
    delete versionLabel;
    delete rightsLabel;
    delete buildLabel;
}

void AboutDialog::BuildContent()
{
    auto* dialogSizer = new wxBoxSizer(wxHORIZONTAL);
    // The panel is the dialog's one direct child here. The controls below take it as their parent,
    // not the dialog, so that they lie on top of its picture.
    imagePanel = new wxImagePanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                  _("ImagePanel"));
    dialogSizer->Add(imagePanel, 1, wxEXPAND | wxALL, 0);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    // Two columns and as many rows as needed, filled in the order of the Add calls: the four items
    // make two rows, program picture beside version and build, then logo beside the maker's lines.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    auto* programPicture = new wxStaticBitmap(imagePanel, wxID_ANY, LoadPicture("programiconbmp"), wxDefaultPosition,
                                              wxDefaultSize, 0, "staticBitmap");
    programPicture->SetMinSize(wxSize(32, 32));
    grid->Add(programPicture, 0, wxALIGN_CENTER | wxALL, 15);

    auto* textColumn = new wxBoxSizer(wxVERTICAL);
    versionLabel = AddText(imagePanel, versionText, 0, yellow, 10, wxFONTWEIGHT_BOLD);
    textColumn->Add(versionLabel, 0, wxTOP, 5);
    buildLabel = AddText(imagePanel, buildText, 0, buildColour, 6, wxFONTWEIGHT_NORMAL);
    textColumn->Add(buildLabel, 0, wxTOP, 4);
    grid->Add(textColumn, 0, wxALL, 10);

    auto* logo = new wxStaticBitmap(imagePanel, wxID_ANY, LoadPicture("voltrix"), wxDefaultPosition, wxDefaultSize,
                                    0, "staticBitmap");
    logo->SetMinSize(wxSize(60, 62));
    grid->Add(logo, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 20);

    auto* makerColumn = new wxBoxSizer(wxVERTICAL);
    makerColumn->Add(AddText(imagePanel, makerName, 0, makerBlue, 8, wxFONTWEIGHT_NORMAL), 0, wxBOTTOM, 5);
    makerColumn->Add(AddText(imagePanel, makerHost, 0, makerBlue, 8, wxFONTWEIGHT_NORMAL), 0, wxBOTTOM, 5);
    rightsLabel = AddText(imagePanel, rightsNotice, 0, makerBlue, 8, wxFONTWEIGHT_NORMAL);
    makerColumn->Add(rightsLabel, 0, wxBOTTOM, 0);
    grid->Add(makerColumn, 1, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    panelSizer->Add(grid, 0, wxALIGN_CENTER | wxTOP | wxRIGHT, 10);

    // An empty notice gets no label at all, so it takes no share of the height. The notice, the
    // licence and the buttons each have proportion 1: they divide what the grid leaves in three
    // with a notice, in two without.
    if (!extraNotice.empty()) {
        panelSizer->Add(AddText(imagePanel, extraNotice, centredBothWays, makerBlue, 8, wxFONTWEIGHT_NORMAL), 1,
                        wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    }
    licenceLabel = AddText(imagePanel, licenceText, centredBothWays, licenceGreen, 8, wxFONTWEIGHT_NORMAL);
    panelSizer->Add(licenceLabel, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    // With a stock id and an empty label the library supplies the button's text.
    okButton = new wxButton(imagePanel, wxID_OK, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    buttons->SetAffirmativeButton(okButton);
    // Realize is what places the buttons in the sizer, in the platform's order, so it has to
    // follow the button's registration.
    buttons->Realize();
    panelSizer->Add(buttons, 1, wxALIGN_CENTER | wxALL, 10);

    imagePanel->SetBitmap(LoadPicture("aboutback"));
    imagePanel->SetStretch(true);

    imagePanel->SetSizer(panelSizer);
    // Sized from the inside out: the panel first takes the size its contents need, then the dialog
    // is fitted around the panel. SetSizeHints also makes each fitted size the minimum.
    panelSizer->Fit(imagePanel);
    panelSizer->SetSizeHints(imagePanel);
    SetSizer(dialogSizer);
    dialogSizer->Fit(this);
    dialogSizer->SetSizeHints(this);
}

void AboutDialog::OnInitDialog(wxInitDialogEvent& event)
{
    // Tested when the dialog is about to be shown, not in the constructor, so a mode set between
    // the two still counts.
    if (splashMode) {
        okButton->Hide();
        CentreOnScreen(wxBOTH);
        // One tick after 1000 ms, that is one second.
        closeTimer->StartOnce(1000);
    }
    // Lets the library's own handling of the event run as well.
    event.Skip();
}

void AboutDialog::OnTimer(wxTimerEvent& event)
{
    closeTimer->Stop();
    delete closeTimer;
    // Cleared so that the destructor's delete finds null, not a timer already gone.
    closeTimer = nullptr;
    // EndModal sets the return code itself and may be called for a modal dialog only. A modeless
    // one is just hidden, so its code is set here.
    SetReturnCode(wxID_OK);
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
    event.Skip();
}

}  // namespace salvora
