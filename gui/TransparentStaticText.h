#pragma once
// A text that draws only its characters, so the picture of the panel beneath
// shows around them. The About dialog's lines are made of it.
//
// Native GTK labels receive no paint events, so this control is built on the
// library's generic static text, which is an ordinary window whose painting
// is ours; it keeps the static text's role (label, best size, alignment).

#include <wx/generic/stattextg.h>

namespace salvora {

class TransparentStaticText : public wxGenericStaticText {
public:
    TransparentStaticText();
    TransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                          long style = 0, const wxString& name = wxASCII_STR(wxStaticTextNameStr));

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = wxASCII_STR(wxStaticTextNameStr));

    /// Draws the label with the control's font and colour, aligned by the
    /// wxALIGN bits of the window style; fills no background.
    virtual void OnPaint(wxPaintEvent& event);

private:
    wxDECLARE_DYNAMIC_CLASS(TransparentStaticText);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace salvora
