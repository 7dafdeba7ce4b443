#include "ImageWalk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "MultiPicture.h"
#include "OutputFile.h"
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

// A multi-picture index met in the image's segments, and where its header
// lies in the output.
struct IndexMet {
    MultiPictureIndex index;
    uint64_t headerAt = 0;
};

// After the main image's end-of-image marker: takes the later images the
// index lists, each of which must start with a start of image where the
// index says, up to the end of the last one. Any fault leaves the output
// as it was at the main image's end, and says why.
void TakeListedImages(Cursor& cursor, const IndexMet& met, WholeFile& whole)
{
    if (!met.index.valid) {
        whole.problem = met.index.problem;
        return;
    }
    std::vector<MultiPictureEntry> later(met.index.entries.begin() + 1, met.index.entries.end());
    std::stable_sort(later.begin(), later.end(),
                     [](const MultiPictureEntry& a, const MultiPictureEntry& b) { return a.offset < b.offset; });
    const uint64_t mainEnd = cursor.Position();
    std::vector<ImagePart> parts{ImagePart{"main image", 0, mainEnd, cursor.FirstOffset()}};
    cursor.Hold();
    uint64_t position = mainEnd;
    auto fail = [&](const std::string& why) {
        cursor.Drop();
        whole.problem = why;
    };
    for (const MultiPictureEntry& entry : later) {
        const uint64_t start = met.headerAt + entry.offset;
        if (start < position)
            return fail(position == mainEnd ? "an image it lists starts before the main image ends"
                                            : "images it lists overlap");
        uint8_t first = 0, second = 0;
        if (!cursor.Skip(start - position) || !cursor.Byte(first))
            return fail(cursor.StoppedAtMax() ? "the whole file would pass the maximum size"
                                              : "the input ends before an image it lists");
        const int64_t inputOffset = cursor.LastOffset();
        if (!cursor.Byte(second) || first != 0xFF || second != 0xD8)
            return fail("an image it lists does not begin with a start of image");
        if (!cursor.Skip(entry.size - 2))
            return fail(cursor.StoppedAtMax() ? "the whole file would pass the maximum size"
                                              : "the input ends before an image it lists");
        position = start + entry.size;
        parts.push_back(ImagePart{MultiPictureKind(entry.attribute), start, entry.size, inputOffset});
    }
    cursor.Release();
    whole.parts = std::move(parts);
}

// Every byte taken is written, in input order; a byte that cannot be read
// ends the walk with the image incomplete. With stopAtNextImage, the walk
// also ends (incomplete) where bytes after image data cannot be this image's:
// the next start of image, a marker no JPEG holds, a long run of text or of
// zero bytes.
bool Walk(Cursor& cursor, bool stopAtNextImage, WalkMemory* memory, WholeFile* whole)
{
    std::optional<IndexMet> met;  // the first multi-picture index, when whole files are wanted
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
            if (inImage && met)
                TakeListedImages(cursor, *met, *whole);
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
            if (whole && marker == 0xE2 && inImage && !dataSeen && !met && length > 2) {
                // An APP2 segment before the image data may hold a multi-picture index.
                const uint64_t at = cursor.Position();
                std::vector<uint8_t> data;
                if (!cursor.Copy(length - 2, data))
                    return false;
                MultiPictureIndex index = ReadMultiPictureIndex(data.data(), data.size(), whole->maxExtent);
                if (index.found)
                    met = IndexMet{std::move(index), at + kMultiPictureHeaderStart};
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
