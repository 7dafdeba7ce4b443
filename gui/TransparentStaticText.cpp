#include "TransparentStaticText.h"

#include <wx/dcclient.h>

namespace salvora {

wxIMPLEMENT_DYNAMIC_CLASS(TransparentStaticText, wxGenericStaticText);

wxBEGIN_EVENT_TABLE(TransparentStaticText, wxGenericStaticText)
    EVT_PAINT(TransparentStaticText::OnPaint)
wxEND_EVENT_TABLE()

TransparentStaticText::TransparentStaticText() = default;

TransparentStaticText::TransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                                             const wxPoint& pos, const wxSize& size, long style,
                                             const wxString& name)
{
    Create(parent, id, label, pos, size, style, name);
}

bool TransparentStaticText::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                   const wxSize& size, long style, const wxString& name)
{
    if (!wxGenericStaticText::Create(parent, id, label, pos, size, style, name))
        return false;
    // The generic text binds its own painter dynamically, and bound handlers
    // run before event tables: unbind it so that OnPaint below draws.
    Disconnect(wxID_ANY, wxEVT_PAINT);
    return true;
}

void TransparentStaticText::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxSize size = dc.GetSize();
    // The default background mode is transparent: only the glyphs are drawn.
    dc.DrawLabel(GetLabel(), wxNullBitmap, wxRect(0, 0, size.x, size.y),
                 static_cast<int>(GetWindowStyleFlag() & 0x0F00), -1);
}

}  // namespace salvora
