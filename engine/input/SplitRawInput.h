#pragma once
// A raw image split into numbered parts (image.001, image.002, ...) read as
// the one input they make together. Offsets are offsets in that input.
//
// Splitting tools cut every part but the last to one size. A part that is
// missing or shorter than that keeps its place: its missing bytes are handed
// out as zeros, said once and listed by UnreadableRanges(), so the parts
// after it stay where they belong. When the parts' sizes follow no such rule
// nothing after a gap can be placed, and the input ends before it.

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/string.h>

#include "InputFile.h"

namespace salvora {

/// True for a name ending in digits only after its last dot (".001").
/// partNumber is the number they make.
bool HasSplitRawName(const wxString& path, int& partNumber);

/// The highest part number named like a part of the image path belongs to,
/// in its folder (1 when it is alone).
int HighestSplitRawPart(const wxString& path);

/// The name of part number n of the split image path belongs to.
wxString SplitRawPartName(const wxString& path, int n);

class SplitRawInput : public InputSource {
public:
    /// Opens every part of the split image whose first part is path. Logs
    /// every problem; false when not even the first part can be opened.
    bool Open(const wxString& firstPart);

    int64_t Length() const { return length; }
    /// The part files present, in order.
    std::vector<wxString> PartFiles() const;
    std::vector<FileIdentity> PartIdentities() const;

    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
    bool ReadsFromThreads() const override { return true; }
    std::vector<MediaRange> UnreadableRanges() const override { return unreadable; }

private:
    struct Part {
        wxString path;
        std::unique_ptr<InputFile> file;  // null when the part is missing
        int64_t start = 0;                // where it belongs in the input
        int64_t size = 0;                 // its bytes on disk
        int64_t slot = 0;                 // the room it has in the input (zeros after size)
    };
    std::vector<Part> parts;
    int64_t length = 0;
    std::vector<MediaRange> unreadable;
};

}  // namespace salvora
