#pragma once
// The preview of the results window: one recovered image at full size, with
// zoom (fit, 100 %, in and out, Ctrl and the wheel), pan (drag, the arrow
// keys once the picture is larger than the window), the next and previous
// image of the grid's order with the keys, and the image's details beside
// it. The picture is decoded on a worker thread as the thumbnails are (what
// the JPEG library decodes of a cut-off or damaged image, marked partial),
// and only the picture shown is kept.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "ResultsModel.h"
#include "ThumbnailDecoder.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace salvora {

/// Decodes one picture at a time on its own thread; a new request replaces
/// the one waiting, and only the picture last asked for is handed over.
class PreviewLoader {
public:
    /// sink gets a wxEVT_THREAD event with id eventId when a picture is ready.
    PreviewLoader(wxEvtHandler* sink, int eventId, int side);
    /// Stops the thread and waits for the picture it is decoding.
    ~PreviewLoader();
    /// Main thread. Asks for the picture of item (replaces what waits).
    void Want(size_t item, const wxString& path);
    /// Main thread. Hands over the picture of the item last asked for, when ready.
    bool Collect(size_t& item, Thumbnail& picture);

    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

private:
    void Work();

    wxEvtHandler* sink;
    int eventId;
    int side;
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false, ready = false, stopping = false;
    size_t wantedItem = 0, readyItem = 0;
    wxString wantedPath;
    Thumbnail readyPicture;
    std::thread worker;  // last: started once everything above exists
};

class PreviewFrame : public wxFrame {
public:
    /// Pictures are decoded to at most this many pixels on their longer side
    /// (a photo larger than that is shown enlarged from it at 100 % and beyond).
    static constexpr int kLargestSide = 4096;

    /// Shows item, moving through the rows of model's current view.
    PreviewFrame(wxWindow* parent, ResultsModel& model, size_t item);
    ~PreviewFrame() override;

    /// Called with the item shown whenever it changes (the grid follows).
    std::function<void(size_t item)> onMove;

    /// Shows an item (one of the view's rows); the zoom goes back to fit.
    void ShowItem(size_t item);
    size_t Item() const { return item; }
    /// Moves by step rows of the view, staying within it; false at either end.
    bool Move(long step);
    void ShowFirst();
    void ShowLast();

    /// True once the picture of the item shown is decoded (or found undecodable).
    bool Loaded() const { return loaded; }
    /// The picture shown is only what decodes of the image.
    bool Partial() const { return partial; }
    /// Whether any picture could be decoded.
    bool HasPicture() const { return picture.IsOk(); }

    /// Screen pixels per pixel of the image.
    double Scale() const { return scale; }
    bool Fitting() const { return fitting; }
    void ZoomToFit();
    void ZoomTo(double newScale);
    void ZoomBy(double factor);
    /// The picture is larger than the canvas: the arrow keys and a drag pan it.
    bool Pannable() const;
    /// The top left corner of the part in view, in zoomed pixels.
    wxPoint PanOffset() const { return pan; }
    void PanBy(int dx, int dy);

    wxWindow* canvas = nullptr;
    wxTextCtrl* detailsBox = nullptr;
    wxStaticText* statusText = nullptr;
    wxButton* fitButton = nullptr;
    wxButton* actualButton = nullptr;
    wxButton* zoomInButton = nullptr;
    wxButton* zoomOutButton = nullptr;

    /// Handles a key as the preview does; false when it is not one of its keys.
    bool HandleKey(int keyCode, int modifiers);

private:
    void OnPicture(wxThreadEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnMouse(wxMouseEvent& event);
    double FitScale() const;
    wxSize Zoomed() const;
    void ClampPan();
    void UpdateTexts();

    ResultsModel& model;
    size_t item;
    PreviewLoader loader;
    wxImage picture;  ///< the decoded picture, possibly smaller than the image
    wxBitmap drawn;   ///< the part last drawn, at its size on the screen
    wxRect drawnSource;  ///< where that part is in picture
    int imageWidth = 0, imageHeight = 0;
    bool loaded = false, partial = false;
    double scale = 1.0;
    bool fitting = true;
    wxPoint pan;
    wxPoint dragFrom;
    bool dragging = false;
};

}  // namespace salvora
