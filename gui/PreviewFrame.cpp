/*
 * Shows one recovered image in its own window, decoded on a worker thread and scaled, panned and
 * painted on the main thread. ShowItem clears the old picture and hands the loader a request; the
 * worker decodes it and queues an event; OnPicture collects the result and fits it to the canvas.
 * The view is described by scale, pan and fitting. scale counts against the image's own size,
 * while the decoded pixels may be fewer, and OnPaint converts between the two.
 */
#include "PreviewFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "FilePaths.h"

namespace salvora {

namespace {

const int kPictureEvent = wxID_HIGHEST + 2;
constexpr double kSmallest = 1.0 / 64, kLargest = 16.0;
constexpr double kZoomStep = 1.25;
constexpr int kPanStep = 48;

}  // namespace

PreviewLoader::PreviewLoader(wxEvtHandler* sink_, int eventId_, int side_)
    : sink(sink_), eventId(eventId_), side(side_), worker([this] { Work(); })
{
}

PreviewLoader::~PreviewLoader()
{
    {
        // Set under the mutex, so the worker cannot test its wait condition, miss the change and
        // then sleep through the notify.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // The mutex is free again by now: the worker has to lock it after decoding to see stopping,
    // and a join under the lock would never end.
    worker.join();
}

void PreviewLoader::Want(size_t item, const wxString& path)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending = true;
        wantedItem = item;
        wantedPath = path.Clone();  // not shared with the main thread's copies
        // A finished picture not yet collected is withdrawn, so Collect cannot hand over an image
        // older than this request.
        ready = false;
        readyPicture = Thumbnail();
    }
    wake.notify_all();
}

bool PreviewLoader::Collect(size_t& item, Thumbnail& picture)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An event can outlive its picture: if item 4 is wanted after the event for item 3 was queued,
    // the late event finds nothing ready.
    if (!ready)
        return false;
    ready = false;
    item = readyItem;
    picture = std::move(readyPicture);
    readyPicture = Thumbnail();
    return true;
}

void PreviewLoader::Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The condition is tested before sleeping, so a request made during a decode is picked up
        // though its notify found nobody waiting.
        wake.wait(lock, [this] { return stopping || pending; });
        if (stopping)
            return;
        pending = false;
        const size_t item = wantedItem;
        const wxString path = wantedPath.Clone();
        // Decoding is slow and needs none of the shared state; with the lock held, Want and
        // Collect would stall the window.
        lock.unlock();
        Thumbnail decoded = MakeThumbnail(path, side);
        lock.lock();
        // A newer request makes this picture useless: it is dropped at once.
        if (stopping)
            return;
        // pending also catches a new request for the same item; the next wait finds it set and
        // returns at once.
        if (pending || item != wantedItem)
            continue;
        readyItem = item;
        readyPicture = std::move(decoded);
        ready = true;
        // QueueEvent may be called from another thread and takes ownership of the event, which
        // carries no picture: the main thread fetches it with Collect.
        sink->QueueEvent(new wxThreadEvent(wxEVT_THREAD, eventId));
    }
}

// The loader's thread starts before the window is created, but sleeps until the ShowItem at the
// end, when OnPicture is bound and the controls exist.
PreviewFrame::PreviewFrame(wxWindow* parent, ResultsModel& model_, size_t item_)
    : model(model_), item(item_), loader(this, kPictureEvent, kLargestSide)
{
    Create(parent, wxID_ANY, "Preview", wxDefaultPosition, wxSize(1000, 700));
    auto* panel = new wxPanel(this);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    fitButton = new wxButton(panel, wxID_ANY, "&Fit");
    actualButton = new wxButton(panel, wxID_ANY, "&100%");
    zoomInButton = new wxButton(panel, wxID_ANY, "Zoom &in");
    zoomOutButton = new wxButton(panel, wxID_ANY, "Zoom &out");
    for (wxButton* button : {fitButton, actualButton, zoomInButton, zoomOutButton})
        buttons->Add(button, 0, wxRIGHT, 5);
    statusText = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    buttons->Add(statusText, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);

    canvas = new wxWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(400, 300), wxWANTS_CHARS | wxBORDER_THEME);
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system erasing the
    // background first, which would flicker.
    canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    detailsBox = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1),
                                wxTE_MULTILINE | wxTE_READONLY);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(canvas, 1, wxEXPAND);
    middle->Add(detailsBox, 0, wxEXPAND | wxLEFT, 8);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    column->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    SetMinClientSize(column->GetMinSize());

    Bind(wxEVT_THREAD, &PreviewFrame::OnPicture, this, kPictureEvent);
    canvas->Bind(wxEVT_PAINT, &PreviewFrame::OnPaint, this);
    canvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (fitting)
            scale = FitScale();
        ClampPan();
        UpdateTexts();
        canvas->Refresh();
        event.Skip();
    });
    canvas->Bind(wxEVT_MOUSEWHEEL, &PreviewFrame::OnWheel, this);
    canvas->Bind(wxEVT_LEFT_DOWN, &PreviewFrame::OnMouse, this);
    canvas->Bind(wxEVT_LEFT_UP, &PreviewFrame::OnMouse, this);
    canvas->Bind(wxEVT_MOTION, &PreviewFrame::OnMouse, this);
    // Once the capture is lost the button release may never arrive, so the drag has to end here.
    canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging = false; });
    fitButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ZoomToFit(); });
    actualButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ZoomTo(1.0); });
    zoomInButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ZoomBy(kZoomStep); });
    zoomOutButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ZoomBy(1 / kZoomStep); });
    // The keys work wherever the focus is, but the details box keeps the
    // keys that move its own cursor.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        const bool textKey = code == WXK_LEFT || code == WXK_RIGHT || code == WXK_UP || code == WXK_DOWN ||
                             code == WXK_HOME || code == WXK_END;
        // This hook sees a key before the focused control does, and Skip passes it on; other
        // preview keys, such as Page Up, work even from the details box.
        if (wxWindow::FindFocus() == detailsBox && textKey) {
            event.Skip();
            return;
        }
        if (!HandleKey(code, event.GetModifiers()))
            event.Skip();
    });
    canvas->SetFocus();
    ShowItem(item);
}

// wxWidgets forbids destroying a window that still holds the mouse. The loader is destroyed after
// this body but before the wxFrame base, so the worker ends while its event sink still exists.
PreviewFrame::~PreviewFrame()
{
    if (dragging && canvas->HasCapture())
        canvas->ReleaseMouse();
}

void PreviewFrame::ShowItem(size_t item_)
{
    if (item_ >= model.Items())
        return;
    item = item_;
    // One picture at a time: the one shown goes before the next is made.
    picture = wxImage();
    drawn = wxBitmap();
    // loaded stays false until OnPicture, which tells "still decoding" from "nothing decodes", as
    // picture is invalid in both.
    loaded = false;
    partial = false;
    imageWidth = model.Width(item);
    imageHeight = model.Height(item);
    fitting = true;
    scale = 1.0;
    pan = wxPoint();
    loader.Want(item, model.Name(item));
    detailsBox->ChangeValue(DetailsText(model.Record(item), model.Width(item), model.Height(item), model.Preview(item)));
    SetTitle(FileNameOf(model.Name(item)) + " - Preview");
    UpdateTexts();
    canvas->Refresh();
    if (onMove)
        onMove(item);
}

// The target is held within the rows: with 10 rows, a step of 5 from row 7 stops at row 9, and a
// step of 1 from row 9 changes nothing and returns false.
bool PreviewFrame::Move(long step)
{
    const size_t rows = model.Rows();
    const size_t row = model.RowOf(item);
    // Also keeps the upper bound given to std::clamp from being -1, below the lower one, which is
    // undefined.
    if (rows == 0)
        return false;
    if (row >= rows) {  // no longer in the view: start from its first row
        ShowItem(model.ItemAt(0));
        return true;
    }
    const long target = std::clamp(long(row) + step, 0L, long(rows) - 1);
    if (size_t(target) == row)
        return false;
    ShowItem(model.ItemAt(size_t(target)));
    return true;
}

void PreviewFrame::ShowFirst()
{
    if (model.Rows() > 0)
        ShowItem(model.ItemAt(0));
}

void PreviewFrame::ShowLast()
{
    if (model.Rows() > 0)
        ShowItem(model.ItemAt(model.Rows() - 1));
}

void PreviewFrame::OnPicture(wxThreadEvent&)
{
    size_t done = 0;
    Thumbnail decoded;
    if (!loader.Collect(done, decoded) || done != item)
        return;
    loaded = true;
    partial = decoded.partial;
    if (decoded.width > 0 && decoded.height > 0 && !decoded.rgb.empty()) {
        picture = wxImage(decoded.width, decoded.height, false);
        std::memcpy(picture.GetData(), decoded.rgb.data(), decoded.rgb.size());
        decoded.rgb = std::vector<uint8_t>();
        // Zoom counts in the image's own pixels: an 8000 x 6000 image decoded to 4096 x 3072 gives
        // 8000 and 6000 here. The decoded size serves only when the image's is unknown.
        imageWidth = decoded.imageWidth > 0 ? decoded.imageWidth : decoded.width;
        imageHeight = decoded.imageHeight > 0 ? decoded.imageHeight : decoded.height;
    }
    // What the thumbnails learnt, the preview learns too.
    model.SetPreview(item, decoded.decoded, decoded.imageWidth, decoded.imageHeight, decoded.partial);
    detailsBox->ChangeValue(DetailsText(model.Record(item), model.Width(item), model.Height(item), model.Preview(item)));
    if (fitting)
        scale = FitScale();
    ClampPan();
    UpdateTexts();
    canvas->Refresh();
}

// A 4000 x 3000 image on an 800 x 700 canvas gives min(1, 0.2, 0.233) = 0.2. A canvas without a
// size counts as one pixel, so the scale stays above zero and ZoomTo can divide by it.
double PreviewFrame::FitScale() const
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return 1.0;
    const wxSize room = canvas->GetClientSize();
    // Fit shrinks a large picture; a small one is shown at its own size.
    return std::min({1.0, double(std::max(1, room.x)) / imageWidth, double(std::max(1, room.y)) / imageHeight});
}

wxSize PreviewFrame::Zoomed() const
{
    return wxSize(int(std::lround(imageWidth * scale)), int(std::lround(imageHeight * scale)));
}

bool PreviewFrame::Pannable() const
{
    const wxSize zoomed = Zoomed(), room = canvas->GetClientSize();
    return picture.IsOk() && (zoomed.x > room.x || zoomed.y > room.y);
}

// Needs scale to be final. A picture 1000 wide on a canvas of 800 can pan from 0 to 200; where it
// fits, pan is 0 and OnPaint centres it.
void PreviewFrame::ClampPan()
{
    const wxSize zoomed = Zoomed(), room = canvas->GetClientSize();
    pan.x = std::clamp(pan.x, 0, std::max(0, zoomed.x - room.x));
    pan.y = std::clamp(pan.y, 0, std::max(0, zoomed.y - room.y));
}

void PreviewFrame::ZoomToFit()
{
    fitting = true;
    scale = FitScale();
    pan = wxPoint();
    UpdateTexts();
    canvas->Refresh();
}

void PreviewFrame::ZoomTo(double newScale)
{
    // The point at the centre of the view stays there.
    const wxSize room = canvas->GetClientSize();
    // The centre in image pixels, worked out before scale changes: at pan 100, a canvas 800 wide
    // and scale 0.5 it is (100 + 400) / 0.5 = 1000. At scale 1 the new pan is 1000 - 400 = 600.
    const double cx = (pan.x + room.x / 2.0) / scale, cy = (pan.y + room.y / 2.0) / scale;
    scale = std::clamp(newScale, kSmallest, kLargest);
    fitting = false;
    pan = wxPoint(int(cx * scale - room.x / 2.0), int(cy * scale - room.y / 2.0));
    ClampPan();
    UpdateTexts();
    canvas->Refresh();
}

void PreviewFrame::ZoomBy(double factor)
{
    ZoomTo(scale * factor);
}

void PreviewFrame::PanBy(int dx, int dy)
{
    pan += wxPoint(dx, dy);
    ClampPan();
    canvas->Refresh();
}

// True means the key is used up, even if nothing changed, such as Page Down on the last image; on
// false the caller passes it on.
bool PreviewFrame::HandleKey(int code, int modifiers)
{
    const bool plain = modifiers == wxMOD_NONE;
    switch (code) {
    case WXK_ESCAPE:
        if (!plain)
            return false;
        Close();
        return true;
    case 'W':
        if (modifiers != wxMOD_CONTROL)
            return false;
        Close();
        return true;
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN: {
        if (!plain)
            return false;
        // A zoomed picture keeps the arrows for panning even at its edge. When it fits, left and
        // right change the image, while up and down are swallowed.
        if (Pannable()) {
            const int dx = code == WXK_LEFT ? -kPanStep : code == WXK_RIGHT ? kPanStep : 0;
            const int dy = code == WXK_UP ? -kPanStep : code == WXK_DOWN ? kPanStep : 0;
            PanBy(dx, dy);
        } else if (code == WXK_LEFT || code == WXK_RIGHT) {
            Move(code == WXK_RIGHT ? 1 : -1);
        }
        return true;
    }
    case WXK_PAGEDOWN:
    case WXK_PAGEUP:
    case WXK_SPACE:
    case WXK_BACK:
        Move(code == WXK_PAGEDOWN || code == WXK_SPACE ? 1 : -1);
        return true;
    case WXK_HOME:
        ShowFirst();
        return true;
    case WXK_END:
        ShowLast();
        return true;
    // The zoom keys ignore the modifiers, since many keyboards need Shift for '+'; '=' is often
    // the same key without it.
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        ZoomBy(kZoomStep);
        return true;
    case '-':
    case WXK_NUMPAD_SUBTRACT:
        ZoomBy(1 / kZoomStep);
        return true;
    case '0':
    case WXK_NUMPAD0:
        ZoomToFit();
        return true;
    case '1':
    case WXK_NUMPAD1:
        ZoomTo(1.0);
        return true;
    default:
        return false;
    }
}

// With Ctrl the wheel zooms; without, it pans a zoomed picture or moves to
// the next or previous image.
void PreviewFrame::OnWheel(wxMouseEvent& event)
{
    if (event.GetWheelDelta() == 0 || event.GetWheelRotation() == 0)
        return;
    const bool up = event.GetWheelRotation() > 0;
    if (event.ControlDown())
        ZoomBy(up ? kZoomStep : 1 / kZoomStep);
    else if (Pannable())
        PanBy(0, up ? -kPanStep : kPanStep);
    else
        Move(up ? -1 : 1);
}

void PreviewFrame::OnMouse(wxMouseEvent& event)
{
    if (event.LeftDown()) {
        canvas->SetFocus();
        dragging = true;
        dragFrom = event.GetPosition();
        // The capture keeps motion and the release coming when the pointer leaves the canvas;
        // capturing twice is an error in wxWidgets.
        if (!canvas->HasCapture())
            canvas->CaptureMouse();
    } else if (event.LeftUp()) {
        dragging = false;
        if (canvas->HasCapture())
            canvas->ReleaseMouse();
    } else if (event.Dragging() && dragging) {
        const wxPoint now = event.GetPosition();
        // Old minus new, so the picture follows the hand: a move from x 100 to 110 pans by -10.
        // dragFrom then moves along, or the next event would count the same distance again.
        PanBy(dragFrom.x - now.x, dragFrom.y - now.y);
        dragFrom = now;
    }
    event.Skip();
}

void PreviewFrame::UpdateTexts()
{
    wxString status;
    if (!loaded)
        status = "Decoding...";
    else if (!picture.IsOk())
        status = "No picture: the JPEG library decodes nothing of this file.";
    else
        status = wxString::Format("%d x %d, %.0f%%%s", imageWidth, imageHeight, scale * 100,
                                  partial ? " - partial: only the part that decodes is shown" : "");
    const size_t row = model.RowOf(item);
    if (row < model.Rows())
        status = wxString::Format("%zu of %zu: ", row + 1, model.Rows()) + status;
    statusText->SetLabel(status);
}

// Only the part in view is scaled, so any zoom costs the canvas's size.
void PreviewFrame::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(canvas);
    dc.SetBackground(wxBrush(wxColour(64, 64, 64)));
    dc.Clear();
    const wxSize room = canvas->GetClientSize();
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(canvas->GetFont());
    if (!picture.IsOk()) {
        dc.DrawLabel(loaded ? "no picture" : "...", wxRect(room), wxALIGN_CENTER);
        return;
    }
    const wxSize zoomed = Zoomed();
    // Where the whole zoomed picture lies on the canvas (centred when smaller).
    const int left = zoomed.x < room.x ? (room.x - zoomed.x) / 2 : -pan.x;
    const int top = zoomed.y < room.y ? (room.y - zoomed.y) / 2 : -pan.y;
    const wxRect shown = wxRect(left, top, zoomed.x, zoomed.y).Intersect(wxRect(room));
    if (shown.IsEmpty())
        return;
    // The same part of the decoded picture, which may be smaller than the image.
    const double perPixel = double(picture.GetWidth()) / std::max(1, zoomed.x);
    // Picture pixels per zoomed pixel: 4096 decoded for 8000 gives 0.512, so a view 800 wide at
    // pan 1000 takes sx = 512 and sw = ceil(409.6) = 410.
    const double perPixelY = double(picture.GetHeight()) / std::max(1, zoomed.y);
    int sx = int(std::floor((shown.x - left) * perPixel));
    int sy = int(std::floor((shown.y - top) * perPixelY));
    int sw = std::max(1, int(std::ceil(shown.width * perPixel)));
    int sh = std::max(1, int(std::ceil(shown.height * perPixelY)));
    // Rounding can reach past the edge, and GetSubImage needs a rectangle inside the picture.
    sx = std::clamp(sx, 0, picture.GetWidth() - 1);
    sy = std::clamp(sy, 0, picture.GetHeight() - 1);
    sw = std::min(sw, picture.GetWidth() - sx);
    sh = std::min(sh, picture.GetHeight() - sy);
    // A repaint of the same view (a window moved over it) reuses the last picture.
    const wxRect source(sx, sy, sw, sh);
    // Source and screen size identify the view within one picture only; ShowItem clears drawn so
    // that another image with the same geometry is not mistaken for it.
    if (!drawn.IsOk() || drawnSource != source || drawn.GetSize() != shown.GetSize()) {
        const wxImageResizeQuality quality = scale >= 1 ? wxIMAGE_QUALITY_NORMAL : wxIMAGE_QUALITY_BILINEAR;
        const bool whole = source == wxRect(picture.GetSize());
        drawn = wxBitmap(whole ? picture.Scale(shown.width, shown.height, quality)
                               : picture.GetSubImage(source).Scale(shown.width, shown.height, quality));
        drawnSource = source;
    }
    dc.DrawBitmap(drawn, shown.GetPosition());
    // Drawn last and placed by the canvas, so the note stays in sight at any zoom or pan.
    if (partial) {
        const int lineHeight = canvas->GetCharHeight() + 6;
        const wxRect tag(0, room.y - lineHeight, room.x, lineHeight);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0, 0, 0)));
        dc.DrawRectangle(tag);
        dc.DrawLabel("partial: only the part of the image that decodes is shown", tag, wxALIGN_CENTER);
    }
}

}  // namespace salvora
