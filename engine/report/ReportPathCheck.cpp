/*
 * Decides whether a report may be written at a path, and opens it there. The check compares the
 * path with the files being read, looks at what stands at the name and keeps clear of the names
 * images are written to. Opening repeats the tests of kind and link count on the open descriptor,
 * because the name may lead elsewhere by then. ReportPathUsable opens the input only to collect
 * the identities that the check needs.
 */
#include "ReportPathCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "BeforeRun.h"
#include "FileMessages.h"
#include "FilePaths.h"
#include "OutputFile.h"

namespace salvora {

namespace {

// What a file of this mode is, in the words of the refusal; empty for a
// regular file.
wxString KindOfFile(mode_t mode)
{
    // KindWords is empty for a folder as well as for a regular file, so folders are named here
    // first.
    return S_ISDIR(mode) ? wxString("a folder") : KindWords(mode);
}

void Refuse(const wxString& why, const wxString& path)
{
    wxLogError("Error - The report file %s:\n%s", why, path);
}

wxString NotRegularWords(const wxString& kind)
{
    return "is " + kind + ", not a regular file, and will not be written to";
}

const wxString kHardLinked = "has more than one name (hard links) and will not be overwritten";

// "<base>NNNNN.jpg" in folder: a name the run may write an image to.
bool IsOutputName(const wxFileName& report, const wxString& folder, const wxString& baseName)
{
    const wxString name = report.GetFullName();
    if (!name.StartsWith(baseName) || !name.EndsWith(".jpg"))
        return false;
    // The 4 is the length of ".jpg": with base "out", "out00012.jpg" leaves "00012" and matches,
    // while "out123.jpg" leaves three digits and does not.
    const wxString number = name.Mid(baseName.length(), name.length() - baseName.length() - 4);
    if (number.length() < 5 || !number.IsNumber())
        return false;
    const wxString reportFolder = report.GetPath(wxPATH_GET_VOLUME);
    // Different spellings can lead to one folder, so identities are compared when the texts
    // differ.
    return reportFolder == folder || IdentityOfPath(reportFolder).SameFileAs(IdentityOfPath(folder));
}

}  // namespace

ScannedInput ScannedInputOf(const OpenedInput& input, const wxString& inputPath)
{
    ScannedInput scanned;
    scanned.identities = input.sourceIdentities;
    scanned.identities.push_back(input.identity);
    scanned.identities.push_back(IdentityOfPath(inputPath));
    scanned.paths = input.sourceFiles;
    // The input path must stay last: CheckReportPath takes paths.back() as the input when it words
    // a refusal.
    scanned.paths.push_back(inputPath);
    return scanned;
}

bool CheckReportPath(const wxString& reportPath, const ScannedInput& scanned, const wxString& outputBase,
                     bool embeddedApart, const wxString& sysRoot)
{
    wxFileName name(reportPath);
    name.MakeAbsolute();
    const wxString full = name.GetFullPath();

    // What is there now, the link itself and what it leads to.
    struct stat here;
    const bool exists = ::lstat(full.fn_str(), &here) == 0;
    const FileIdentity target = IdentityOfPath(full);
    if (target.known) {
        // Only the wording depends on this; a match with any identity below is refused.
        const bool isInput = !scanned.paths.empty() && target.SameFileAs(IdentityOfPath(scanned.paths.back()));
        for (const FileIdentity& id : scanned.identities)
            if (target.SameFileAs(id)) {
                Refuse(isInput ? "is the input file and will not be overwritten"
                               : "is a file of the evidence set being read and will not be overwritten",
                       reportPath);
                return false;
            }
        for (const wxString& backing : LoopBackingFiles(scanned, sysRoot))
            if (target.SameFileAs(IdentityOfPath(backing))) {
                Refuse("is the file a loop device being read is backed by, and will not be overwritten",
                       reportPath);
                return false;
            }
    }
    if (exists) {
        const wxString kind = KindOfFile(here.st_mode);
        if (kind == "a folder") {
            Refuse("is a folder", reportPath);
            return false;
        }
        if (!kind.empty()) {
            Refuse(NotRegularWords(kind), reportPath);
            return false;
        }
        // Writing in place would change the content seen under the file's other names too.
        if (here.st_nlink > 1) {
            Refuse(kHardLinked, reportPath);
            return false;
        }
    }

    // The names the run writes images to: "<base>NNNNN.jpg" beside the
    // output name, and in embedded/ beside it when embedded images go apart.
    const wxFileName base(outputBase);
    wxFileName absoluteBase(base);
    absoluteBase.MakeAbsolute();
    const wxString folder = absoluteBase.GetPath(wxPATH_GET_VOLUME);
    const wxString baseName = absoluteBase.GetFullName();
    if (IsOutputName(name, folder, baseName) ||
        (embeddedApart && IsOutputName(name, folder + wxFileName::GetPathSeparator() + "embedded", baseName))) {
        Refuse("has the name of an output file", reportPath);
        return false;
    }
    if (name.DirExists() && wxFileName::DirExists(full)) {
        Refuse("is a folder", reportPath);
        return false;
    }
    return CanWriteFile(name);
}

FILE* OpenReportFile(const wxString& path, int64_t keepBytes)
{
    const wxCharBuffer fn = path.fn_str();
    // There is no O_TRUNC, since a file refused below must keep its content. O_NOFOLLOW fails when
    // the last part of the path is a symbolic link, and O_NONBLOCK keeps a FIFO without a reader
    // from blocking the open. O_CREAT is given only for a new report; one being continued must
    // already exist.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (keepBytes < 0 ? O_CREAT : 0);
    const int fd = ::open(fn, flags, 0666);
    if (fd < 0) {
        struct stat st;
        if (::lstat(fn, &st) == 0 && !KindOfFile(st.st_mode).empty())
            Refuse(NotRegularWords(KindOfFile(st.st_mode)), path);
        else
            OpenFailedMessage(path);
        return nullptr;
    }
    struct stat st;
    wxString why;
    // fstat examines the file actually opened, so a name swapped since the check cannot mislead
    // these tests.
    if (::fstat(fd, &st) != 0)
        why = "cannot be looked at";
    else if (!S_ISREG(st.st_mode))
        why = NotRegularWords(KindOfFile(st.st_mode).empty() ? wxString("an unknown kind of file")
                                                            : KindOfFile(st.st_mode));
    else if (st.st_nlink > 1)
        why = kHardLinked;
    if (!why.empty()) {
        ::close(fd);
        Refuse(why, path);
        return nullptr;
    }
    // Writes to a regular file never wait: blocking mode back for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A negative keepBytes empties the file; otherwise the tail is cut off and writing goes on
    // from there: with keepBytes 4096, a 5000-byte file loses its last 904 bytes. Mode "w" in
    // fdopen does not truncate, so ftruncate has to.
    const off_t keep = keepBytes < 0 ? 0 : static_cast<off_t>(keepBytes);
    FILE* file = nullptr;
    if (::ftruncate(fd, keep) != 0 || ::lseek(fd, keep, SEEK_SET) < 0 ||
        !(file = ::fdopen(fd, keepBytes < 0 ? "w" : "a"))) {
        ::close(fd);
        OpenFailedMessage(path);
        return nullptr;
    }
    // The stream now owns the descriptor, and fclose closes both.
    return file;
}

bool ReportPathUsable(const ExtractionSettings& settings)
{
    OpenedInput input;
    {
        wxLogNull quiet;  // what is wrong with the input itself is said by the run
        input = OpenInput(settings.inputPath);
    }
    return CheckReportPath(settings.reportPath, ScannedInputOf(input, settings.inputPath),
                           RemoveExtension(settings.outputPath), settings.embedded == EmbeddedImages::Apart);
}

wxString ReportNameFor(const wxString& outputPath)
{
    // For "out.jpg" this gives "out-report.xml", which cannot match an image name because it does
    // not end in ".jpg".
    return RemoveExtension(outputPath) + "-report.xml";
}

}  // namespace salvora
