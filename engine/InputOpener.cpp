#include "InputOpener.h"

#include <wx/log.h>

#include "FileCommon.h"

namespace salvora {

OpenedInput OpenInput(const wxString& path)
{
    OpenedInput opened;
    // Regular files and block devices (whole disks, partitions) are scanned.
    // A FIFO or a character device is refused before it is opened: opening a
    // FIFO would wait for a writer, and a stream cannot be read twice.
    switch (KindOfPath(path)) {
    case PathKind::RegularFile:
    case PathKind::BlockDevice:
        break;
    case PathKind::Other:
        wxLogError("Error - Not a file or disk that can be scanned:\n%s", path);
        return opened;
    default:
        FileNotFoundMessage(path);
        return opened;
    }
    auto file = std::make_unique<InputFile>();
    if (!file->Open(path)) {
        OpenFailedMessage(path);
        return opened;
    }
    const int64_t length = file->Length();
    opened.length = length < 0 ? 0 : length;
    opened.identity = file->Identity();
    opened.source = std::move(file);
    return opened;
}

}  // namespace salvora
