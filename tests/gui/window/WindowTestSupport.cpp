#include "WindowTestSupport.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

#include "EventPump.h"

namespace salvora {

wxImage CaptureWindow(wxWindow* window)
{
    window->Update();
    const wxSize size = window->GetClientSize();
    wxBitmap shot(size.x, size.y);
    wxMemoryDC memory(shot);
    wxClientDC client(window);
    memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

int AnswerFileDialog::OnInvoked(wxFileDialog* dialog) const
{
    seen->shown = true;
    seen->title = dialog->GetMessage();  // the title of a file dialog
    seen->directory = dialog->GetDirectory();
    seen->filename = dialog->GetFilename();
    seen->wildcard = dialog->GetWildcard();
    seen->style = dialog->GetWindowStyle();
    if (id == wxID_OK) {
        dialog->SetPath(path);
        // The GTK file chooser loads the folder in the background and only
        // then knows the chosen file.
        PumpUntil([&] { return dialog->GetPath() == path; }, 2000);
    }
    return id;
}

}  // namespace salvora
