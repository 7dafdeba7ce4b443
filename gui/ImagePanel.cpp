/*
 * Paints a bitmap over a cleared background, at its own size or scaled to fill the panel. The
 * setters store their value and ask for a repaint; OnPaint draws from what they stored.
 */
#include "ImagePanel.h"

#include <wx/dcclient.h>

namespace salvora {

wxIMPLEMENT_CLASS(wxImagePanel, wxPanel);

wxImagePanel::wxImagePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
    Bind(wxEVT_PAINT, &wxImagePanel::OnPaint, this);
}

wxImagePanel::~wxImagePanel() = default;

void wxImagePanel::SetBitmap(const wxBitmap& picture)
{
    bitmap = picture;
    Refresh(true);
}

void wxImagePanel::SetStretch(bool stretchIt)
{
    stretch = stretchIt;
    Refresh(true);
}

void wxImagePanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!bitmap.IsOk())
        return;
    if (stretch && bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0) {
        // A picture 100 wide on a client area 400 wide gets a horizontal scale of 4. Each axis is
        // scaled separately, so proportions can change.
        const wxSize client = GetClientSize();
        dc.SetUserScale(static_cast<double>(client.x) / bitmap.GetWidth(),
                        static_cast<double>(client.y) / bitmap.GetHeight());
    }
    dc.DrawBitmap(bitmap, 0, 0, false);
    dc.SetUserScale(1.0, 1.0);
}

}  // namespace salvora
