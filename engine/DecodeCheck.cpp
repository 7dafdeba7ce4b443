#include "DecodeCheck.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

namespace {

bool Decodes(wxInputStream& stream)
{
    if (!stream.IsOk())
        return false;
    wxLogNull quiet;
    wxImage image;
    image.SetLoadFlags(image.GetLoadFlags() & ~wxImage::Load_Verbose);
    return image.LoadFile(stream, wxBITMAP_TYPE_ANY) && image.IsOk();
}

}  // namespace

bool ImageDecodes(const uint8_t* data, size_t size)
{
    wxMemoryInputStream stream(data, size);
    return Decodes(stream);
}

bool ImageFileDecodes(const wxString& path)
{
    wxLogNull quiet;  // also silences a file that cannot be opened
    wxFileInputStream stream(path);
    return Decodes(stream);
}
