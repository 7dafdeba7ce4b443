#include "InputOpener.h"

#include <wx/filename.h>
#include <wx/log.h>

#include "EwfInput.h"
#include "EwfSegments.h"
#include "FileMessages.h"
#include "InputFile.h"
#include "SplitRawInput.h"

namespace salvora {

namespace {

OpenedInput OpenEvidenceSet(const wxString& path, bool version2)
{
    OpenedInput opened;
    auto ewf = std::make_unique<EwfInput>();
    if (!ewf->Open(path, version2))
        return opened;
    opened.length = ewf->MediaSize();
    opened.sourceFiles = ewf->SegmentFiles();
    for (const wxString& file : opened.sourceFiles)
        opened.sourceIdentities.push_back(IdentityOfPath(file));
    opened.identity = IdentityOfPath(path);
    opened.isEvidenceContainer = true;
    opened.source = std::move(ewf);
    return opened;
}

OpenedInput OpenSplitRaw(const wxString& path)
{
    OpenedInput opened;
    auto split = std::make_unique<SplitRawInput>();
    if (!split->Open(path))
        return opened;  // said by Open
    opened.length = split->Length();
    opened.sourceFiles = split->PartFiles();
    opened.sourceIdentities = split->PartIdentities();
    opened.identity = opened.sourceIdentities.front();
    opened.isEvidenceContainer = true;
    opened.source = std::move(split);
    return opened;
}

}  // namespace

OpenedInput OpenInput(const wxString& path)
{
    OpenedInput opened;
    // Regular files and block devices (whole disks, partitions) are scanned.
    // A FIFO or a character device is refused before it is opened: opening a
    // FIFO would wait for a writer, and a stream cannot be read twice.
    const PathKind kind = KindOfPath(path);
    switch (kind) {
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

    if (kind == PathKind::RegularFile) {
        // Evidence files are known by their signature, whatever their name;
        // split raw images, which have none, by their name alone.
        uint8_t head[8] = {};
        const int64_t got = file->ReadAt(0, head, sizeof head);
        const size_t headLength = got > 0 ? static_cast<size_t>(got) : 0;
        if (HasEwfSignature(head, headLength))
            return OpenEvidenceSet(path, false);
        if (HasEwf2Signature(head, headLength))
            return OpenEvidenceSet(path, true);
        int part = 0;
        if (HasEwfName(path)) {
            wxLogWarning("Warning - Named like an Expert Witness evidence file but not one (no EWF signature); "
                         "scanned as a plain file:\n%s", path);
        } else if (HasSplitRawName(path, part)) {
            if (part == 1 && HighestSplitRawPart(path) > 1)
                return OpenSplitRaw(path);
            if (part > 1 && KindOfPath(SplitRawPartName(path, 1)) != PathKind::Missing) {
                wxLogError("Error - This is part %d of a split image; scan it from its first part, %s:\n%s", part,
                           wxFileName(SplitRawPartName(path, 1)).GetFullName(), path);
                return opened;
            }
        }
    }

    const int64_t length = file->Length();
    // A device without a medium (a card reader standing empty, a loop device
    // not set up) has no size: there is nothing to scan, which is not the
    // same as an empty input.
    if (length < 0 || (kind == PathKind::BlockDevice && length == 0)) {
        wxLogError("Error - The size of the input cannot be read (a device without a medium, or a loop device "
                   "that is not set up); it is not scanned:\n%s", path);
        return opened;
    }
    opened.length = length;
    opened.identity = file->Identity();
    opened.sourceFiles.push_back(path);
    opened.sourceIdentities.push_back(opened.identity);
    opened.source = std::move(file);
    return opened;
}

}  // namespace salvora
