/*
 * Presents numbered part files as one continuous input. Open finds the highest part number in the
 * folder, opens each part up to it and gives each one a start and a slot in the whole. ReadAt then
 * maps an offset to its part by those starts and fills the slot beyond a part's own bytes with
 * zeros. Open has to succeed before reads give data, since the length stays 0 until it has laid
 * out the parts.
 */
#include "SplitRawInput.h"

#include <algorithm>
#include <cstring>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "FileMessages.h"

namespace salvora {

namespace {

// An empty text is refused. The check comes before ToULong because that conversion by itself would
// also take a sign or leading spaces.
bool AllDigits(const wxString& text)
{
    if (text.empty())
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

int HighestSplitRawPart(const wxString& firstPart)
{
    const wxFileName given(firstPart);
    const wxString folderPath = given.GetPath(wxPATH_GET_VOLUME);
    wxDir folder(folderPath.empty() ? wxString(".") : folderPath);
    int highest = 1;
    wxString entry;
    for (bool more = folder.IsOpened() && folder.GetFirst(&entry, wxEmptyString, wxDIR_FILES); more;
         more = folder.GetNext(&entry)) {
        const wxFileName candidate(folderPath, entry);
        unsigned long n = 0;
        if (candidate.GetName() == given.GetName() && candidate.GetExt().length() == given.GetExt().length() &&
            AllDigits(candidate.GetExt()) && candidate.GetExt().ToULong(&n) && n < 100000)
            highest = std::max(highest, static_cast<int>(n));
    }
    return highest;
}

// Takes at least three digits and a number from 1 to 99999, so image.000 and image.12 are refused.
// partNumber is written only on success.
bool HasSplitRawName(const wxString& path, int& partNumber)
{
    const wxString ext = wxFileName(path).GetExt();
    unsigned long n = 0;
    if (ext.length() < 3 || !AllDigits(ext) || !ext.ToULong(&n) || n == 0 || n >= 100000)
        return false;
    partNumber = static_cast<int>(n);
    return true;
}

// Pads the number to the width of the given extension: for image.001, part 12 is image.012.
wxString SplitRawPartName(const wxString& path, int n)
{
    wxFileName name(path);
    name.SetExt(wxString::Format("%0*d", static_cast<int>(name.GetExt().length()), n));
    return name.GetFullPath();
}

bool SplitRawInput::Open(const wxString& firstPart)
{
    const int count = HighestSplitRawPart(firstPart);
    for (int n = 1; n <= count; ++n) {
        Part part;
        part.path = SplitRawPartName(firstPart, n);
        auto file = std::make_unique<InputFile>();
        if (KindOfPath(part.path) != PathKind::Missing && !file->Open(part.path))
            OpenFailedMessage(part.path);
        if (file->IsOpened()) {
            part.size = std::max<int64_t>(file->Length(), 0);
            part.file = std::move(file);
        }
        // A missing part is added too, with no file and size 0, so that index i stays part number
        // i + 1.
        parts.push_back(std::move(part));
    }
    if (!parts[0].file) {
        if (KindOfPath(parts[0].path) == PathKind::Missing)
            FileNotFoundMessage(parts[0].path);  // gone since it was looked at
        return false;
    }

    // Every part but the last no larger than the first one: the parts were
    // cut to its size, and each keeps its place even when one is missing.
    const int64_t cut = parts[0].size;
    // With a first part of 100 bytes, sizes 100, 60, 100, 40 are regular. A missing part counts as
    // 0 and passes, but one of 120, even the last, makes the set irregular, and so does an empty
    // first part.
    bool regular = cut > 0;
    for (const Part& part : parts)
        regular = regular && part.size <= cut;

    int64_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        part.start = at;
        const bool last = i + 1 == parts.size();
        if (!part.file && !regular) {
            wxLogError("Error - Part of the split image missing, and the sizes of the other parts do not tell "
                       "where the later ones belong; the input ends before it:\n%s", part.path);
            parts.resize(i);
            break;
        }
        // In an irregular set, and for the last part, the slot is just the part's size, so no
        // zeros are added there.
        part.slot = regular && !last ? cut : part.size;
        if (!part.file)
            wxLogError("Error - Part of the split image missing; its place (offset %lld, %lld bytes, the size of "
                       "the other parts) is scanned as zeros:\n%s", static_cast<long long>(at),
                       static_cast<long long>(cut), part.path);
        else if (part.size < part.slot)
            wxLogError("Error - Part of the split image is shorter than the parts before it; its missing %lld "
                       "bytes at offset %lld are scanned as zeros:\n%s",
                       static_cast<long long>(part.slot - part.size),
                       static_cast<long long>(at + part.size), part.path);
        if (part.size < part.slot)
            unreadable.push_back(MediaRange{at + part.size, part.slot - part.size});
        at += part.slot;
    }
    // Neighbouring stretches (a missing part after a short one) are one.
    std::vector<MediaRange> merged;
    // For a cut of 100, a second part of 60 bytes gives the range 160 to 200 and a missing third
    // 200 to 300; they join into one range at 160 of length 140.
    for (const MediaRange& range : unreadable) {
        if (!merged.empty() && merged.back().offset + merged.back().length == range.offset)
            merged.back().length += range.length;
        else
            merged.push_back(range);
    }
    unreadable = merged;
    length = at;
    return true;
}

std::vector<wxString> SplitRawInput::PartFiles() const
{
    std::vector<wxString> files;
    for (const Part& part : parts)
        if (part.file)
            files.push_back(part.path);
    return files;
}

std::vector<FileIdentity> SplitRawInput::PartIdentities() const
{
    std::vector<FileIdentity> identities;
    for (const Part& part : parts)
        if (part.file)
            identities.push_back(part.file->Identity());
    return identities;
}

int64_t SplitRawInput::ReadAt(int64_t offset, void* buffer, size_t n)
{
    if (offset < 0)
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n && offset + static_cast<int64_t>(done) < length) {
        const int64_t at = offset + static_cast<int64_t>(done);
        // Finds the first part starting after the position and steps back one. The first part
        // starts at 0, so there is always one to step back to. Where an empty part shares its
        // start with the next, the later one is chosen, so room is at least 1 and the loop moves
        // on.
        const auto after = std::upper_bound(parts.begin(), parts.end(), at,
                                            [](int64_t pos, const Part& part) { return pos < part.start; });
        const Part& part = *(after - 1);
        const int64_t local = at - part.start;
        const size_t room = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n - done), part.slot - local));
        if (local >= part.size) {
            std::memset(out + done, 0, room);  // a missing part, or the missing end of a short one
            done += room;
            continue;
        }
        const size_t inFile = std::min(room, static_cast<size_t>(part.size - local));
        const int64_t got = part.file->ReadAt(local, out + done, inFile);
        // Bytes already gathered are handed out first; the failure is reported as -1 only when
        // nothing came before it.
        if (got < 0)
            return done > 0 ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < inFile)
            break;  // the part shrank since it was opened: the input ends here
    }
    return static_cast<int64_t>(done);
}

}  // namespace salvora
