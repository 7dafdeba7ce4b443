/*
 * Stacks an error icon with the complaint, a read-only usage box and an OK button. The usage text
 * goes through ExpandTabs before it is measured, so the box is sized from the characters it really
 * shows. Only that box grows when the user resizes the dialog.
 */
#include "UsageDialog.h"

#include <algorithm>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/gdicmn.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(UsageDialog, wxDialog);

UsageDialog::UsageDialog(wxWindow* parent, const wxString& title, const wxString& complaint, const wxString& usage)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX)), 0,
             wxRIGHT, FromDIP(10));
    top->Add(new wxStaticText(this, wxID_ANY, complaint.Strip(wxString::both)), 1, wxALIGN_CENTER_VERTICAL);

    // Only trailing blanks go: stripping the front would shift the first line against the others.
    const wxString shown = ExpandTabs(usage.Strip(wxString::trailing));
    auto* text = new wxTextCtrl(this, wxID_ANY, shown, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    text->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    // Wide and tall enough for the whole text where the screen allows.
    size_t longest = 0, lines = 0;
    // The '\0' turns off wxSplit's backslash escape, so a line ending in a backslash still counts
    // separately.
    for (const wxString& line : wxSplit(shown, '\n', '\0')) {
        longest = std::max(longest, line.length());
        ++lines;
    }
    // Measured after SetFont; one letter stands for all because the font is fixed-width.
    const wxSize cell = text->GetTextExtent("M");
    const wxRect screen = wxGetClientDisplayRect();
    // With 8-pixel cells, 80 columns ask for 84 * 8 = 672 pixels, unless the screen limit is
    // smaller.
    text->SetInitialSize(wxSize(std::min(cell.x * int(longest + 4), screen.width * 9 / 10 - FromDIP(20)),
                                std::min(cell.y * int(lines + 2), screen.height * 6 / 10)));
    text->SetInsertionPoint(0);
    text->ShowPosition(0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxALL | wxEXPAND, FromDIP(10));
    sizer->Add(text, 1, wxLEFT | wxRIGHT | wxEXPAND, FromDIP(10));
    sizer->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxEXPAND, FromDIP(10));
    SetSizerAndFit(sizer);
    CentreOnScreen();
    // The button exists only once CreateStdDialogButtonSizer has run.
    FindWindow(wxID_OK)->SetFocus();
}

wxString UsageDialog::ExpandTabs(const wxString& text)
{
    wxString out;
    size_t column = 0;
    for (const wxUniChar c : text) {
        if (c == '\t') {
            // A tab gives at least one space: at column 2 it adds six, at column 8 a full eight.
            do {
                out += ' ';
                ++column;
            } while (column % 8 != 0);
        } else {
            out += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}
