/*
 * Settles where a run writes and what already lies there, before anything is written.
 * OutputPathFor turns the typed output into a file path, and the preview text is built from that
 * same result, so it matches the run's names. The other two functions only look at the disk: one
 * reports why a folder cannot be used, the other counts earlier numbered files.
 * MainFrame::OnExtract calls them in that order, and asks the user in between.
 */
#include "OutputPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "FilePaths.h"

namespace salvora {

wxString OutputPathFor(const wxString& inputPath, const wxString& outputPath)
{
    if (outputPath.empty())
        return outputPath;
    // A trailing separator means a folder even if it does not exist yet; without one, only an
    // existing directory does. Input /d/disk.img with output /x/ gives /x/disk.jpg.
    const bool folder = outputPath.EndsWith(wxFILE_SEP_PATH) || wxFileName::DirExists(outputPath);
    if (!folder)
        return outputPath;
    wxString stem = wxFileName(inputPath).GetName();
    if (stem.empty())
        stem = "recovered";
    wxFileName inside = wxFileName::DirName(outputPath);
    inside.SetName(stem);
    inside.SetExt("jpg");
    return inside.GetFullPath();
}

wxString OutputNamesText(const wxString& inputPath, const wxString& outputPath)
{
    if (outputPath.empty())
        return wxString();
    const wxString base = RemoveExtension(OutputPathFor(inputPath, outputPath));
    wxString folder = FolderOf(base);
    if (folder.empty())
        folder = wxGetCwd();
    return "Files: " + FileNameOf(OutputName(base, 1)) + ", " + FileNameOf(OutputName(base, 2)) + ", ... in " +
           folder;
}

// An empty return means usable. A missing folder also returns a text, so callers test the flag
// first.
wxString OutputFolderProblem(const wxString& folder, bool& missing)
{
    missing = false;
    const wxCharBuffer path = folder.fn_str();
    struct stat info;
    if (::stat(path, &info) != 0) {
        // Saved at once, since building the strings below could change errno.
        const int error = errno;
        if (error == ENOENT) {
            missing = true;
            return "The output folder " + folder + " does not exist.";
        }
        return "The output folder " + folder + " cannot be used: " + wxString(std::strerror(error)) + ".";
    }
    if (!S_ISDIR(info.st_mode))
        return "The output folder " + folder + " is a file, not a folder.";
    // Creating files in a directory takes both write and search permission.
    if (::access(path, W_OK | X_OK) != 0)
        return "The output folder " + folder + " is not writable: " + wxString(std::strerror(errno)) + ".";
    return wxString();
}

int NumberedOutputs(const wxString& outputBase, int& highest)
{
    wxFileName base(outputBase);
    highest = 0;
    const wxString path = base.GetPath().empty() ? wxGetCwd() : base.GetPath();
    if (!wxFileName::DirExists(path))
        return 0;
    wxLogNull quiet;
    wxDir folder(path);
    if (!folder.IsOpened())
        return 0;
    int count = 0;
    wxString name;
    const wxString prefix = base.GetFullName();
    // Exactly five characters may follow the prefix. With pic00003.jpg and pic00007.jpg the count
    // is 2 and highest is 7; pic00000.jpg and picabcde.jpg match the pattern but are skipped.
    for (bool more = folder.GetFirst(&name, prefix + "?????.jpg", wxDIR_FILES); more; more = folder.GetNext(&name)) {
        const wxString digits = name.Mid(prefix.length(), 5);
        long number = 0;
        if (!digits.IsNumber() || !digits.ToLong(&number) || number < 1)
            continue;
        ++count;
        highest = std::max(highest, int(number));
    }
    return count;
}

}  // namespace salvora
