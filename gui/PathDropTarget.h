#pragma once
// Files dropped from a file manager onto the main window: the first one
// dropped becomes a path of the window.

#include <functional>
#include <wx/dnd.h>

namespace salvora {

class PathDropTarget : public wxFileDropTarget {
public:
    explicit PathDropTarget(std::function<void(const wxString&)> take_) : take(std::move(take_)) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        if (files.empty())
            return false;
        take(files[0]);
        return true;
    }

private:
    std::function<void(const wxString&)> take;
};

}  // namespace salvora
