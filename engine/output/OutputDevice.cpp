#include "OutputDevice.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace salvora {

namespace {

// Stacks of devices are shallow; the bound only guards against a loop in a
// damaged or forged tree.
constexpr int kDeepest = 16;

// The first line of a small sysfs file, without its line end; empty when
// there is no such file.
wxString FirstLine(const wxString& path)
{
    FILE* in = std::fopen(path.fn_str(), "rb");
    if (!in)
        return wxString();
    char line[4096];
    const bool got = std::fgets(line, sizeof line, in) != nullptr;
    std::fclose(in);
    if (!got)
        return wxString();
    wxString text = wxString::FromUTF8(line);
    text.Trim();
    return text;
}

// The device number in a sysfs "dev" file ("8:17"), or false.
bool ReadDeviceNumber(const wxString& path, uint64_t& device)
{
    unsigned long major = 0, minor = 0;
    const wxString text = FirstLine(path);
    if (std::sscanf(text.utf8_str(), "%lu:%lu", &major, &minor) != 2)
        return false;
    device = makedev(major, minor);
    return true;
}

// The path with links and dots resolved, or as it is when it cannot be.
wxString Resolved(const wxString& path)
{
    char* real = ::realpath(path.fn_str(), nullptr);
    if (!real)
        return path;
    const wxString text = wxString::FromUTF8(real);
    std::free(real);
    return text;
}

class Walk {
public:
    Walk(const ScannedInput& scanned_, const wxString& sysRoot_) : scanned(scanned_), sysRoot(sysRoot_) {}

    // How the block device reaches the scanned input; empty when it does not.
    wxString Device(uint64_t device, int depth) const
    {
        if (depth > kDeepest)
            return wxString();
        for (const FileIdentity& id : scanned.identities)
            if (id.isBlockDevice && id.blockDeviceId == device)
                return "the device being scanned";
        const wxString folder =
            wxString::Format("%s/dev/block/%u:%u", sysRoot, major(device), minor(device));
        if (!wxDirExists(folder))
            return wxString();

        // A partition's disk is the folder above the partition's own.
        uint64_t disk = 0;
        if (wxFileExists(folder + "/partition") && ReadDeviceNumber(folder + "/../dev", disk) && disk != device) {
            const wxString reach = Device(disk, depth + 1);
            if (!reach.empty())
                return "a partition of " + reach;
        }
        const wxString backing = FirstLine(folder + "/loop/backing_file");
        if (!backing.empty()) {
            const wxString reach = BackingFile(backing, depth);
            if (!reach.empty())
                return "a loop device backed by " + reach;
        }
        // A device-mapper device (or a RAID array) lists what it is built on.
        const wxString slaves = folder + "/slaves";
        wxDir dir;
        if (wxDirExists(slaves) && dir.Open(slaves)) {
            const wxString kind = wxDirExists(folder + "/dm") ? "a device-mapper device" : "a device";
            wxString name;
            for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name)) {
                uint64_t under = 0;
                if (!ReadDeviceNumber(slaves + "/" + name + "/dev", under) || under == device)
                    continue;
                const wxString reach = Device(under, depth + 1);
                if (!reach.empty())
                    return kind + " built on " + reach;
            }
        }
        return wxString();
    }

    // The files loop devices read from, for the device and for everything
    // it is built on (the disk of a partition, what a device-mapper device
    // stands on); a backing device is followed down the same way.
    void BackingFiles(uint64_t device, int depth, std::vector<wxString>& files) const
    {
        if (depth > kDeepest)
            return;
        const wxString folder =
            wxString::Format("%s/dev/block/%u:%u", sysRoot, major(device), minor(device));
        if (!wxDirExists(folder))
            return;
        uint64_t disk = 0;
        if (wxFileExists(folder + "/partition") && ReadDeviceNumber(folder + "/../dev", disk) && disk != device)
            BackingFiles(disk, depth + 1, files);
        const wxString backing = FirstLine(folder + "/loop/backing_file");
        if (!backing.empty()) {
            files.push_back(backing);
            struct stat st;
            if (::stat(backing.fn_str(), &st) == 0 && S_ISBLK(st.st_mode))
                BackingFiles(static_cast<uint64_t>(st.st_rdev), depth + 1, files);
        }
        const wxString slaves = folder + "/slaves";
        wxDir dir;
        if (wxDirExists(slaves) && dir.Open(slaves)) {
            wxString name;
            for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name)) {
                uint64_t under = 0;
                if (ReadDeviceNumber(slaves + "/" + name + "/dev", under) && under != device)
                    BackingFiles(under, depth + 1, files);
            }
        }
    }

private:
    // What a loop device reads from: the scanned file itself, the scanned
    // device (or another node for it), or a device that reaches it.
    wxString BackingFile(const wxString& backing, int depth) const
    {
        struct stat st;
        if (::stat(backing.fn_str(), &st) == 0) {
            for (const FileIdentity& id : scanned.identities)
                if (id.known && id.device == static_cast<uint64_t>(st.st_dev) &&
                    id.inode == static_cast<uint64_t>(st.st_ino))
                    return id.isBlockDevice ? "the device being scanned" : "the file being scanned";
            if (S_ISBLK(st.st_mode))
                return Device(static_cast<uint64_t>(st.st_rdev), depth + 1);
            return wxString();
        }
        // Named as seen where the loop device was set up, and not reachable
        // from here (another mount namespace): the name is all there is.
        const wxString name = Resolved(backing);
        for (const wxString& path : scanned.paths)
            if (!path.empty() && (name == path || name == Resolved(path)))
                return "the file being scanned";
        return wxString();
    }

    const ScannedInput& scanned;
    wxString sysRoot;
};

}  // namespace

wxString OutputDeviceReach(uint64_t outputDevice, const ScannedInput& scanned, const wxString& sysRoot)
{
    return Walk(scanned, sysRoot).Device(outputDevice, 0);
}

std::vector<wxString> LoopBackingFiles(const ScannedInput& scanned, const wxString& sysRoot)
{
    std::vector<wxString> files;
    const Walk walk(scanned, sysRoot);
    for (const FileIdentity& id : scanned.identities)
        if (id.isBlockDevice)
            walk.BackingFiles(id.blockDeviceId, 0, files);
    return files;
}

bool OutputFolderKeepsOffInput(const wxString& outputBase, const ScannedInput& scanned, const wxString& sysRoot)
{
    wxString folder = wxFileName(outputBase).GetPath(wxPATH_GET_VOLUME);
    if (folder.empty())
        folder = ".";  // a bare name lies in the current folder
    struct stat st;
    if (::stat(folder.fn_str(), &st) != 0)
        return true;  // a folder that is not there is refused where it is opened
    const wxString reach = OutputDeviceReach(static_cast<uint64_t>(st.st_dev), scanned, sysRoot);
    if (reach.empty())
        return true;
    wxLogError("Error - The output folder lies on %s; writing there would overwrite the data being recovered:\n%s",
               reach, outputBase);
    return false;
}

}  // namespace salvora
