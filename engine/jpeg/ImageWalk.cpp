#include "ImageWalk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "MakerTrailer.h"
#include "MultiPicture.h"
#include "OutputFile.h"
#include "XmpContainer.h"
#include "SegmentedReader.h"

namespace salvora {

namespace {

// What follows image data that has run into other bytes. Coded image data
// never keeps every byte printable for 1 KiB (a flat area codes as zero
// bytes, which are not text), and a zero byte run of 1 MiB would take a flat
// area of about a hundred million pixels: no photograph has one.
constexpr size_t kTextRun = 1024;
constexpr size_t kZeroRun = 1u << 20;

bool TextByte(uint8_t b)
{
    return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t';
}

// The run of text or zero bytes the walk is in, across spans.
struct ForeignRun {
    size_t text = 0;
    size_t zeros = 0;
};

// Goes on counting runs over [from, to); where one reaches its length,
// returns the position after it.
const uint8_t* ForeignRunEnd(const uint8_t* from, const uint8_t* to, ForeignRun& run)
{
    const uint8_t* q = from;
    while (q < to) {
        if (run.text == 0 && run.zeros == 0) {
            // Coded data has a byte with its top bit set in nearly every
            // eight: pass such words whole, then step back over the bytes
            // after the last such byte, where a run may begin.
            const uint8_t* start = q;
            while (to - q >= 8) {
                uint64_t word;
                std::memcpy(&word, q, 8);
                if ((word & 0x8080808080808080ull) == 0)
                    break;
                q += 8;
            }
            while (q > start && (q[-1] & 0x80) == 0)
                --q;
            if (q == to)
                break;
        }
        if (*q == 0) {
            run.text = 0;
            uint64_t word = 1;
            if (to - q >= 8)
                std::memcpy(&word, q, 8);
            const size_t n = word == 0 ? 8 : 1;
            q += n;
            run.zeros += n;
            if (run.zeros >= kZeroRun)
                return q;
            continue;
        }
        run.zeros = 0;
        if (TextByte(*q)) {
            if (++run.text >= kTextRun)
                return q + 1;
        } else {
            run.text = 0;
        }
        ++q;
    }
    return nullptr;
}

// Walks the reader's spans. Every byte the walk takes is part of the output,
// so instead of copying piece by piece the cursor hands each span's taken
// bytes to the output in one piece: when it moves on to the next span, and
// when the walk ends.
class Cursor {
public:
    Cursor(SegmentedReader& reader_, OutputFile& out_, WalkObserver* observer_, uint64_t maxLength)
        : reader(reader_), out(out_), observer(observer_), budget(maxLength == 0 ? UINT64_MAX : maxLength)
    {
    }

    // The walk ran out of its budget rather than out of input.
    bool StoppedAtMax() const { return stoppedAtMax; }

    bool Byte(uint8_t& b)
    {
        if (p == end && !Refill())
            return false;
        b = *p++;
        return true;
    }

    // The last byte taken is not part of the image after all.
    void GiveBack() { --p; }
    // The last two bytes taken are not part of the image, as far as they are
    // still in hand (a byte already handed to the output stays there).
    void GiveBackTwo()
    {
        --p;
        if (p > taken)
            --p;
    }

    // Takes n bytes; false when the input ends first.
    bool Skip(uint64_t n)
    {
        while (n > 0) {
            if (p == end && !Refill())
                return false;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, static_cast<uint64_t>(end - p)));
            p += take;
            n -= take;
        }
        return true;
    }

    // Takes n bytes and appends them to into; false when the input ends first.
    bool Copy(uint64_t n, std::vector<uint8_t>& into)
    {
        while (n > 0) {
            if (p == end && !Refill())
                return false;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, static_cast<uint64_t>(end - p)));
            into.insert(into.end(), p, p + take);
            p += take;
            n -= take;
        }
        return true;
    }

    // How many bytes the walk has taken: the output offset of the next one.
    uint64_t Position() const { return spanBase + static_cast<uint64_t>(p - spanStart); }
    // The input offset of the walk's first byte.
    int64_t FirstOffset() const { return firstOffset; }

    // From here on the bytes taken are held back, not handed to the output,
    // until Release hands them on or Drop forgets them.
    void Hold()
    {
        Flush();
        holding = true;
    }
    void Release()
    {
        Flush();
        holding = false;
        size_t at = 0;
        for (const auto& [inputOffset, n] : heldRuns) {
            out.Write(held.data() + at, n);
            if (observer)
                observer->Took(held.data() + at, n, inputOffset);
            at += n;
        }
        held.clear();
        heldRuns.clear();
    }
    void Drop()
    {
        taken = p;
        holding = false;
        held.clear();
        heldRuns.clear();
    }

    // Takes entropy-coded data up to and including the next 0xFF; false when
    // the input ends first.
    bool SkipThroughFF()
    {
        for (;;) {
            if (p == end && !Refill())
                return false;
            const auto* ff = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
            if (ff) {
                p = ff + 1;
                return true;
            }
            p = end;
        }
    }

    // As SkipThroughFF, watching what the data runs into: foreign is set,
    // and the walk stands after it, when a long run of text or zero bytes
    // came first.
    bool SkipThroughFFOrForeign(ForeignRun& run, bool& foreign)
    {
        for (;;) {
            if (p == end && !Refill())
                return false;
            const auto* ff = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
            if (const uint8_t* after = ForeignRunEnd(p, ff ? ff : end, run)) {
                p = after;
                foreign = true;
                return true;
            }
            if (ff) {
                p = ff + 1;
                run = ForeignRun{};
                return true;
            }
            p = end;
        }
    }

    // The input offset of the last byte taken.
    int64_t LastOffset() const { return reader.OffsetOf(p - 1); }

    // Hands the bytes taken from the current span to the output.
    void Flush()
    {
        const size_t n = static_cast<size_t>(p - taken);
        if (holding) {
            if (n > 0) {
                held.insert(held.end(), taken, p);
                heldRuns.emplace_back(reader.OffsetOf(taken), n);
            }
            taken = p;
            return;
        }
        out.Write(taken, n);
        if (observer && n > 0)
            observer->Took(taken, n, reader.OffsetOf(taken));
        taken = p;
    }

private:
    bool Refill()
    {
        Flush();
        if (budget == 0) {
            stoppedAtMax = true;
            return false;
        }
        size_t n;
        if (!reader.NextSpan(p, n))
            return false;
        // Only as much as the budget allows is ever looked at: the cost of a
        // walk that never meets its end is bounded by the maximum size.
        if (n > budget) {
            reader.Unget(n - static_cast<size_t>(budget));
            n = static_cast<size_t>(budget);
        }
        budget -= n;
        spanBase += static_cast<uint64_t>(end - spanStart);
        if (spanStart == nullptr)
            firstOffset = reader.OffsetOf(p);
        spanStart = p;
        taken = p;
        end = p + n;
        return true;
    }

    SegmentedReader& reader;
    OutputFile& out;
    WalkObserver* observer;
    uint64_t budget;
    bool stoppedAtMax = false;
    const uint8_t* taken = nullptr;  // first byte of the span not yet handed out
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* spanStart = nullptr;  // first byte of the current span
    uint64_t spanBase = 0;               // bytes taken before the current span
    int64_t firstOffset = 0;
    bool holding = false;
    std::vector<uint8_t> held;
    std::vector<std::pair<int64_t, size_t>> heldRuns;  // (input offset, length) of each held piece
};

enum class Marker { StartOfImage, EndOfImage, Standalone, Restart, WithLength };

Marker Classify(uint8_t m)
{
    if (m == 0xD8) return Marker::StartOfImage;
    if (m == 0xD9) return Marker::EndOfImage;
    if (m == 0x01) return Marker::Standalone;            // TEM: no length
    if (m >= 0xD0 && m <= 0xD7) return Marker::Restart;  // RSTn: no length, data follows
    return Marker::WithLength;                           // everything else, 00 included
}

// Reads the byte after an FF. Any number of FF bytes may stand before a
// marker as fill (encoders pad with them, the decoder passes over them), so
// FF FF is never a marker of its own: reading it as one with a length would
// swallow the real marker behind it and run the image on into what follows.
// In data, FF FF 00 is a stuffed FF like FF 00. The fill is taken with the
// image.
bool SkipFill(Cursor& cursor, uint8_t& marker)
{
    do {
        if (!cursor.Byte(marker))
            return false;
    } while (marker == 0xFF);
    return true;
}

// Notes a marker met inside the image; true when an earlier walk met it in
// the same state (this walk would go on as that one did).
bool Meets(WalkMemory& memory, int64_t offset, bool inData)
{
    const int64_t mark = offset * 2 + (inData ? 1 : 0);
    if (memory.known && std::binary_search(memory.known->begin(), memory.known->end(), mark)) {
        memory.converged = true;
        return true;
    }
    if (memory.seen++ % memory.step == 0) {
        memory.marks.push_back(mark);
        if (memory.marks.size() >= memory.bound) {
            size_t kept = 0;
            for (size_t i = 0; i < memory.marks.size(); i += 2)
                memory.marks[kept++] = memory.marks[i];
            memory.marks.resize(kept);
            memory.step *= 2;
        }
    }
    return false;
}

// What the image's segments before its data said of the media after it:
// the first multi-picture index (and where its header lies in the output)
// and the first XMP packet that declares appended media.
struct Declared {
    std::optional<MultiPictureIndex> index;
    uint64_t indexAt = 0;
    std::optional<XmpContainer> xmp;
};

// How a part is known to begin where it was declared.
enum class Begins { Jpeg, Mp4 };

// One part declared after the main image.
struct Expected {
    uint64_t start = 0;
    uint64_t size = 0;
    std::string kind;
    Begins begins = Begins::Jpeg;
};

// A number of n big-endian bytes; false when the input ends first.
bool BigEndian(Cursor& cursor, int n, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t b;
        if (!cursor.Byte(b))
            return false;
        value = value << 8 | b;
    }
    return true;
}

constexpr size_t kMaxBoxes = 4096;

// Takes an MP4 file of exactly size bytes, box by box: each box's size and
// type, the first an 'ftyp', the last ending exactly at size. Empty when it
// does; otherwise why not.
std::string TakeMp4(Cursor& cursor, uint64_t size, bool& inputEnded)
{
    uint64_t at = 0;
    for (size_t boxes = 0; at < size; ++boxes) {
        if (boxes == kMaxBoxes)
            return "its video has more boxes than a video of a photo";
        if (size - at < 8)
            return "its video's boxes do not end at its declared length";
        uint64_t boxSize = 0, type = 0;
        if (!BigEndian(cursor, 4, boxSize) || !BigEndian(cursor, 4, type)) {
            inputEnded = true;
            return std::string();
        }
        uint64_t header = 8;
        if (boxSize == 1) {
            if (size - at < 16)
                return "its video's boxes do not end at its declared length";
            if (!BigEndian(cursor, 8, boxSize)) {
                inputEnded = true;
                return std::string();
            }
            header = 16;
        }
        if (boxes == 0 && type != 0x66747970)  // 'ftyp'
            return "its video does not begin with a file type box";
        for (int shift = 24; shift >= 0; shift -= 8) {
            const uint8_t c = static_cast<uint8_t>(type >> shift);
            if (c < 0x20 || (c > 0x7E && c != 0xA9))
                return "its video's boxes do not chain (a box type that is not text)";
        }
        if (boxSize == 0)
            return "its video ends in a box that runs to the end of the file";
        if (boxSize < header || boxSize > size - at)
            return "its video's boxes do not end at its declared length";
        if (!cursor.Skip(boxSize - header)) {
            inputEnded = true;
            return std::string();
        }
        at += boxSize;
    }
    return std::string();
}

// Takes the declared parts, in order, each beginning where it was declared,
// while holding them back: all are handed to the output, or none (the
// output then ends where it stood), and problem says why.
bool TakeParts(Cursor& cursor, const std::vector<Expected>& expected, uint64_t& position,
               std::vector<ImagePart>& parts, std::string& problem)
{
    cursor.Hold();
    std::vector<ImagePart> taken;
    auto fail = [&](const std::string& why) {
        cursor.Drop();
        problem = why;
        return false;
    };
    auto ended = [&]() {
        return fail(cursor.StoppedAtMax() ? "the whole file would pass the maximum size"
                                          : "the input ends before what it declares");
    };
    uint64_t at = position;
    for (const Expected& part : expected) {
        if (part.start < at)
            return fail(at == position ? "what it declares starts before the main image ends"
                                       : "what it declares overlaps");
        if (!cursor.Skip(part.start - at))
            return ended();
        uint8_t first = 0, second = 0;
        if (!cursor.Byte(first))
            return ended();
        const int64_t inputOffset = cursor.LastOffset();
        if (part.begins == Begins::Jpeg) {
            if (part.size < 4)
                return fail("an image it declares is too small to be one");
            if (!cursor.Byte(second))
                return ended();
            if (first != 0xFF || second != 0xD8)
                return fail("an image it declares does not begin with a start of image");
            if (!cursor.Skip(part.size - 2))
                return ended();
        } else {
            cursor.GiveBack();
            bool inputEnded = false;
            const std::string why = TakeMp4(cursor, part.size, inputEnded);
            if (inputEnded)
                return ended();
            if (!why.empty())
                return fail(why);
        }
        at = part.start + part.size;
        taken.push_back(ImagePart{part.kind, part.start, part.size, inputOffset});
    }
    cursor.Release();
    position = at;
    parts.insert(parts.end(), taken.begin(), taken.end());
    return true;
}

std::string SizeWords(uint64_t n)
{
    char text[32];
    if (n >= 1000000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / 1e6);
    else if (n >= 1000)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(n) / 1e3);
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(n));
    return text;
}

void Say(std::string& into, const std::string& what)
{
    into += (into.empty() ? "" : "; ") + what;
}

// The parts the XMP packet declares after those already taken (up to
// position), from the main image's end: its container's items in order, or
// the older micro video right after what was taken.
std::string XmpParts(const XmpContainer& xmp, uint64_t mainEnd, uint64_t position, uint64_t bound,
                     const std::vector<ImagePart>& taken, std::vector<Expected>& expected)
{
    if (xmp.items.empty()) {
        if (xmp.microVideoLength > bound)
            return "its video of " + SizeWords(xmp.microVideoLength) + " is over the bound of " + SizeWords(bound);
        expected.push_back(Expected{position, xmp.microVideoLength, "video", Begins::Mp4});
        return std::string();
    }
    uint64_t at = mainEnd + xmp.items.front().padding;
    for (size_t i = 1; i < xmp.items.size(); ++i) {
        const XmpItem& item = xmp.items[i];
        if (item.length > bound)
            return "its item " + item.semantic + " of " + SizeWords(item.length) + " is over the bound of " +
                   SizeWords(bound);
        Expected part{at, item.length, item.semantic, Begins::Jpeg};
        if (item.mime == "image/jpeg")
            part.kind = item.semantic == "GainMap" ? "gain map" : "image";
        else if (item.mime == "video/mp4" || item.mime == "video/quicktime")
            part = Expected{at, item.length, "video", Begins::Mp4};
        else
            return "its item of type " + item.mime + " is of no type that can be checked";
        at += item.length + item.padding;
        // Padding counts too: nothing declared is followed further than
        // twice the bound from the main image's end.
        if (at - mainEnd > 2 * bound)
            return "its items end more than " + SizeWords(2 * bound) + " after the main image";
        // A part the multi-picture index listed already.
        bool already = false;
        for (const ImagePart& t : taken)
            if (t.outputOffset == part.start && t.length == part.size)
                already = true;
        if (already)
            continue;
        if (part.start < position)
            return "its items do not agree with the multi-picture index";
        expected.push_back(part);
    }
    return std::string();
}

// After the main image's end-of-image marker: takes what its segments
// declared after it. The images a multi-picture index lists come first (each
// must begin with a start of image where the index says), then the media an
// XMP container declares (a video must be an MP4 whose boxes chain to its
// declared length). Each of the two is taken whole or not at all, and what
// is not taken says why.
void TakeDeclared(Cursor& cursor, const Declared& declared, WholeFile& whole)
{
    const uint64_t mainEnd = cursor.Position();
    std::vector<ImagePart> parts{ImagePart{"main image", 0, mainEnd, cursor.FirstOffset()}};
    uint64_t position = mainEnd;
    std::string added;
    if (declared.index) {
        const MultiPictureIndex& index = *declared.index;
        std::string problem = index.problem;
        if (index.valid) {
            std::vector<MultiPictureEntry> later(index.entries.begin() + 1, index.entries.end());
            std::stable_sort(later.begin(), later.end(), [](const MultiPictureEntry& a, const MultiPictureEntry& b) {
                return a.offset < b.offset;
            });
            std::vector<Expected> expected;
            for (const MultiPictureEntry& entry : later)
                expected.push_back(
                    Expected{declared.indexAt + entry.offset, entry.size, MultiPictureKind(entry.attribute), Begins::Jpeg});
            if (TakeParts(cursor, expected, position, parts, problem))
                Say(added, "multi-picture file: " + std::to_string(index.entries.size()) + " images");
        }
        if (!problem.empty())
            Say(whole.problem, "multi-picture index not followed (" + problem + ")");
    }
    if (declared.xmp) {
        const XmpContainer& xmp = *declared.xmp;
        std::string problem = xmp.problem;
        std::vector<Expected> expected;
        if (xmp.valid)
            problem = XmpParts(xmp, mainEnd, position, whole.maxExtent, parts, expected);
        const size_t before = parts.size();
        if (problem.empty() && !expected.empty() && TakeParts(cursor, expected, position, parts, problem)) {
            std::string what;
            for (size_t i = before; i < parts.size(); ++i)
                what += (what.empty() ? "" : ", ") +
                        (parts[i].kind == "video" ? SizeWords(parts[i].length) + " video" : parts[i].kind);
            Say(added, "motion photo: " + what);
        }
        if (!problem.empty())
            Say(whole.problem, "appended media of its XMP not followed (" + problem + ")");
    }
    whole.added = added;
    if (parts.size() > 1)
        whole.parts = std::move(parts);
}

// After all else the image's file holds: a maker's trailer, where the bytes
// there begin like one. It is taken when its end, met within the bound, leads
// back to where it began; otherwise nothing of it is, and problem says why.
void TakeMakerTrailer(Cursor& cursor, WholeFile& whole)
{
    const uint64_t start = cursor.Position();
    cursor.Hold();
    std::vector<uint8_t> bytes;
    uint8_t b = 0;
    if (!cursor.Byte(b)) {
        cursor.Drop();
        return;
    }
    const int64_t inputOffset = cursor.LastOffset();
    bytes.push_back(b);
    if (!cursor.Copy(kMakerTrailerStartBytes - 1, bytes) || !MakerTrailerMayStart(bytes.data(), bytes.size())) {
        cursor.Drop();
        return;
    }
    std::string why;
    for (;;) {
        if (EndsInMakerTrailerTag(bytes.data(), bytes.size())) {
            why = CheckMakerTrailer(bytes.data(), bytes.size());
            if (why.empty())
                break;
        }
        const bool atBound = bytes.size() >= whole.maxExtent;
        if (atBound || !cursor.Byte(b)) {
            cursor.Drop();
            if (cursor.StoppedAtMax())
                why = "the whole file would pass the maximum size";
            else if (why.empty())
                why = atBound ? "no end of it within the bound of " + SizeWords(whole.maxExtent)
                              : "the input ends before its end";
            Say(whole.problem, "maker's trailer not followed (" + why + ")");
            return;
        }
        bytes.push_back(b);
    }
    cursor.Release();
    if (whole.parts.empty())
        whole.parts.push_back(ImagePart{"main image", 0, start, cursor.FirstOffset()});
    whole.parts.push_back(ImagePart{kMakerTrailerPart, start, bytes.size(), inputOffset});
    Say(whole.added, "maker's trailer");
}

// Every byte taken is written, in input order; a byte that cannot be read
// ends the walk with the image incomplete. With stopAtNextImage, the walk
// also ends (incomplete) where bytes after image data cannot be this image's:
// the next start of image, a marker no JPEG holds, a long run of text or of
// zero bytes.
bool Walk(Cursor& cursor, bool stopAtNextImage, WalkMemory* memory, WholeFile* whole)
{
    Declared declared;  // what the segments declare after the image, when whole files are wanted
    bool inImage = false;
    bool dataSeen = false;  // entropy-coded data has been taken
    bool inData = false;  // taking entropy-coded data
    ForeignRun run;
    for (;;) {
        uint8_t marker;
        if (inData) {
            // Data runs until an 0xFF followed by anything but 0x00 (a stuffed
            // FF 00 is data); that following byte is the next marker.
            if (stopAtNextImage) {
                bool foreign = false;
                if (!cursor.SkipThroughFFOrForeign(run, foreign))
                    return false;
                // The run stays in the image: its first bytes may have been
                // the image's last ones.
                if (foreign)
                    return false;
            } else if (!cursor.SkipThroughFF()) {
                return false;
            }
            if (!SkipFill(cursor, marker))
                return false;
            if (marker == 0x00)
                continue;
            // Markers 02 to BF are reserved: no JPEG holds them, so the data
            // has run into something else (random bytes, compressed data).
            if (stopAtNextImage && marker >= 0x02 && marker <= 0xBF) {
                cursor.GiveBackTwo();
                return false;
            }
            run = ForeignRun{};
        } else {
            uint8_t b;
            if (!cursor.Byte(b))
                return false;
            if (b != 0xFF) {
                if (!inImage) {
                    cursor.GiveBack();  // not an image: this byte is not part of it
                    return false;
                }
                inData = true;
                dataSeen = true;
                continue;
            }
            if (!SkipFill(cursor, marker))
                return false;
        }
        switch (Classify(marker)) {
        case Marker::StartOfImage:
            // A start of image after image data cannot belong to this image:
            // it is the next one, which a cut-off image has run into.
            if (stopAtNextImage && dataSeen) {
                cursor.GiveBackTwo();
                return false;
            }
            inImage = true;  // a second start of image changes nothing
            inData = false;
            break;
        case Marker::EndOfImage:
            if (inImage && (declared.index || declared.xmp))
                TakeDeclared(cursor, declared, *whole);
            // A trailer follows what was taken, so only when all of it was.
            if (inImage && whole && whole->problem.empty())
                TakeMakerTrailer(cursor, *whole);
            return inImage;
        case Marker::Standalone:
            inData = false;
            break;
        case Marker::Restart:
            // A restart interval starts with entropy-coded data, which may
            // begin with a stuffed FF 00: keep taking data, do not read a
            // marker (and a length) there.
            inData = true;
            break;
        case Marker::WithLength: {
            if (memory && inImage && Meets(*memory, cursor.LastOffset(), false))
                return false;
            uint8_t hi, lo;
            if (!cursor.Byte(hi) || !cursor.Byte(lo))
                return false;
            const unsigned length = hi * 256u + lo;  // lengths 0 to 2 cover only themselves
            if (whole && inImage && !dataSeen && length > 2 &&
                ((marker == 0xE2 && !declared.index) || (marker == 0xE1 && !declared.xmp))) {
                // An APP2 segment before the image data may hold a
                // multi-picture index, an APP1 segment an XMP packet that
                // declares media after the image.
                const uint64_t at = cursor.Position();
                std::vector<uint8_t> data;
                if (!cursor.Copy(length - 2, data))
                    return false;
                if (marker == 0xE2) {
                    MultiPictureIndex index = ReadMultiPictureIndex(data.data(), data.size(), whole->maxExtent);
                    if (index.found) {
                        declared.index = std::move(index);
                        declared.indexAt = at + kMultiPictureHeaderStart;
                    }
                } else {
                    XmpContainer xmp = ReadXmpContainer(data.data(), data.size());
                    if (xmp.found)
                        declared.xmp = std::move(xmp);
                }
                inData = false;
                continue;
            }
            if (length > 2 && !cursor.Skip(length - 2))
                return false;
            inData = false;
            continue;
        }
        }
        // Marks are taken after the marker, in the state it left: a walk
        // from a nested header reads its own start of image where the
        // earlier walk read one too.
        if (memory && inImage && Meets(*memory, cursor.LastOffset(), inData))
            return false;
    }
}

}  // namespace

bool WalkImage(SegmentedReader& in, OutputFile& out, WalkObserver* observer, const WalkLimits& limits,
               bool* stoppedAtMax, WalkMemory* memory)
{
    Cursor cursor(in, out, observer, limits.maxLength);
    const bool complete = Walk(cursor, limits.stopAtNextImage, memory, limits.whole);
    cursor.Flush();
    if (stoppedAtMax)
        *stoppedAtMax = !complete && cursor.StoppedAtMax();
    return complete;
}

}  // namespace salvora
