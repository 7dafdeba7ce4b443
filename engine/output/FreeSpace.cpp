#include "FreeSpace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "SizeText.h"

namespace salvora {

int64_t DefaultReserve(int64_t fileSystemBytes)
{
    // 1 GiB would leave nothing usable on a small card or stick: there the
    // reserve is a tenth of the file system.
    const int64_t gib = int64_t(1) << 30;
    return std::max<int64_t>(std::min(gib, fileSystemBytes / 10), fileSystemBytes / 50);
}

bool EnoughFreeSpace(const wxString& outputBase, int64_t reserveSetting)
{
    if (reserveSetting == 0)
        return true;
    const wxString folder = wxFileName(outputBase).GetPath(wxPATH_GET_VOLUME);
    struct statvfs fs;
    if (::statvfs((folder.empty() ? wxString(".") : folder).fn_str(), &fs) != 0) {
        // A folder that is gone takes no bytes: opening the output says so.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        // Anything else leaves the disk unwatched: only an explicit "-k 0"
        // runs without the reserve.
        wxLogError("Error - The free space of the output disk cannot be read (%s); the run stops here so that "
                   "it never fills the disk (-k 0 runs without a reserve):\n%s",
                   wxString(std::strerror(errno)), folder.empty() ? wxString(".") : folder);
        return false;
    }
    const int64_t unit = static_cast<int64_t>(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    const int64_t total = static_cast<int64_t>(fs.f_blocks) * unit;
    const int64_t free = static_cast<int64_t>(fs.f_bavail) * unit;
    const int64_t reserve = reserveSetting < 0 ? DefaultReserve(total) : reserveSetting;
    if (free >= reserve)
        return true;
    wxLogError("Error - The output disk has %s free, less than the %s kept free there; the run stops "
               "here so that it never fills the disk:\n%s",
               ByteSizeText(static_cast<uint64_t>(std::max<int64_t>(free, 0))),
               ByteSizeText(static_cast<uint64_t>(reserve)), folder);
    return false;
}

}  // namespace salvora
