#pragma once
// A panel that paints a picture over its whole area, optionally stretched to
// its client size. The About dialog's gradient lies on one.

#include <wx/bitmap.h>
#include <wx/panel.h>

namespace salvora {

class wxImagePanel : public wxPanel {
public:
    wxImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = wxASCII_STR(wxPanelNameStr));
    ~wxImagePanel() override;

    /// Stores the picture and repaints the whole panel, background erased.
    void SetBitmap(const wxBitmap& picture);
    /// Stores whether the picture is scaled to the client size, and repaints.
    void SetStretch(bool stretchIt);

    const wxBitmap& GetBitmap() const { return bitmap; }
    bool GetStretch() const { return stretch; }

    void OnPaint(wxPaintEvent& event);

private:
    wxBitmap bitmap;
    bool stretch = false;

    wxDECLARE_CLASS(wxImagePanel);
    wxDECLARE_NO_COPY_CLASS(wxImagePanel);
};

}  // namespace salvora
