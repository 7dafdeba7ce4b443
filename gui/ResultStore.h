#pragma once
// The images of a run as the results window keeps them: for every image the
// run left on disk, the facts the window shows, packed. A record costs a
// fixed 64 bytes, plus its texts (the date, the hashes as bytes, a name or
// camera seldom met), plus 24 bytes for each byte run the details pane lists.
// The usual output name is not kept but made again from its folder and
// stem, shared by every image, and the image's number; camera names are
// shared the same way. Records the run judged and did not keep are kept
// after the others, without a name but with the reason, up to a bound
// (kListedNotKept); past it they are counted only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "ImageRecord.h"

namespace salvora {

/// One image as the results window shows it, unpacked.
struct ResultRecord {
    wxString name;  ///< the output file
    int number = 0;
    int64_t headerOffset = 0;
    uint64_t length = 0;
    bool complete = false;
    bool stoppedAtMax = false;
    bool writeFailed = false;  ///< written in part: writing failed
    DecodeVerdict decodes = DecodeVerdict::NotChecked;
    bool hasFrame = false;  ///< the frame facts below were read
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    wxString camera;  ///< make and model, as shown
    wxString taken;   ///< the EXIF date, as written
    wxString sha256, md5;
    int embeddedIn = 0, duplicateOf = 0;
    int pieces = 0;  ///< rejoined from this many pieces, or 0
    std::vector<ByteRun> runs;  ///< the first ResultStore::kListedRuns of them
    size_t runCount = 0;        ///< all of them
    bool kept = true;           ///< false: judged and not kept; it has no file
    wxString reason;            ///< why it was not kept
    bool missing = false;       ///< its file is no longer there
};

/// The camera as shown: make and model, the make left out when the model
/// already starts with it ("Canon" and "Canon EOS 5D" give "Canon EOS 5D").
wxString CameraText(const wxString& make, const wxString& model);

class ResultStore {
public:
    /// Byte runs kept of an image: what the details pane lists; the report has them all.
    static constexpr size_t kListedRuns = 200;
    /// Records judged and not kept that are listed; the rest are counted.
    static constexpr size_t kListedNotKept = 100000;

    /// Keeps the record when the run left a file for it (kept, or written in
    /// part before a write failed); one judged and not kept (with its reason)
    /// is kept after those, up to kListedNotKept; counts it as judged either way.
    void Add(const ImageRecord& record);

    /// The records with a file. Items from Items() on are the records judged
    /// and not kept: every call below takes them as well.
    size_t Items() const { return items.size(); }
    /// Records judged and not kept that are listed, and all of them.
    size_t NotKept() const { return others.size(); }
    size_t NotKeptCounted() const { return notKeptCounted; }
    bool IsKept(size_t item) const { return item < items.size(); }
    /// Marks the kept records whose file is no longer there; returns how many.
    size_t MarkMissingFiles();
    bool Missing(size_t item) const { return IsKept(item) && (items[item].flags & kMissing); }
    /// Headers the run judged, kept or not.
    size_t Judged() const { return judged; }

    ResultRecord Record(size_t item) const;
    wxString Name(size_t item) const;
    int Number(size_t item) const { return Item(item).number; }
    int64_t HeaderOffset(size_t item) const { return Item(item).headerOffset; }
    uint64_t Length(size_t item) const { return Item(item).length; }
    bool Complete(size_t item) const { return Item(item).flags & kComplete; }
    DecodeVerdict Decodes(size_t item) const { return DecodeVerdict(Item(item).decodes); }
    bool HasFrame(size_t item) const { return Item(item).flags & kHasFrame; }
    int FrameWidth(size_t item) const { return Item(item).width; }
    int FrameHeight(size_t item) const { return Item(item).height; }
    int EmbeddedIn(size_t item) const { return Item(item).embeddedIn; }
    /// The number of the kept image with the same bytes, as the run found it, or 0.
    int DuplicateOf(size_t item) const { return Item(item).duplicateOf; }
    int Pieces(size_t item) const { return Item(item).pieces; }
    /// The EXIF date as UTF-8 bytes (empty when none), for ordering without copies.
    std::string Taken(size_t item) const;

private:
    enum Flag : uint8_t {
        kComplete = 1,
        kStoppedAtMax = 2,
        kWriteFailed = 4,
        kHasFrame = 8,
        kProgressive = 16,
        kNameInText = 32,    ///< the name is in the record's texts, not made from a stem
        kCameraInText = 64,  ///< the camera is in the record's texts, not shared
        kMissing = 128,      ///< the file is no longer there
    };
    struct Packed {
        int64_t headerOffset;
        uint64_t length;
        uint64_t text;      ///< where the record's texts start in the pool
        uint64_t firstRun;  ///< index into runs
        uint32_t runCount;
        int32_t number, embeddedIn, duplicateOf;
        uint32_t stem, camera;  ///< shared texts
        uint16_t width, height;
        uint8_t components, decodes, flags;
        uint8_t pieces;  ///< rejoined from this many pieces (at most 255 are counted), or 0
    };
    static_assert(sizeof(Packed) <= 64, "a record's fixed part stays at 64 bytes");

    /// Texts met again and again (output stems, camera names), each kept once;
    /// past kMaxShared different ones, a text goes with its record instead.
    static constexpr size_t kMaxShared = 1024;
    static constexpr uint32_t kNotShared = UINT32_MAX;
    uint32_t Share(const wxString& text);

    // The records' own texts, in chunks that never move, so the pool does not
    // double its memory when it grows.
    uint64_t Append(const std::string& bytes);
    const uint8_t* At(uint64_t where) const;
    struct Texts;
    Texts Unpack(const Packed& packed, bool kept) const;
    const Packed& Item(size_t item) const { return item < items.size() ? items[item] : others[item - items.size()]; }

    std::deque<Packed> items;
    std::deque<Packed> others;  ///< judged and not kept: no name, a reason
    size_t notKeptCounted = 0;
    std::deque<ByteRun> runs;
    std::vector<std::string> chunks;
    std::vector<wxString> shared;
    std::unordered_map<std::wstring, uint32_t> sharedIndex;
    size_t judged = 0;
};

}  // namespace salvora
