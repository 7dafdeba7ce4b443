#include "ImageWalk.h"

#include <algorithm>
#include <cstring>

#include "OutputFile.h"
#include "SegmentedReader.h"

namespace {

// Byte-wise and bulk access to the reader's spans.
class Cursor {
public:
    explicit Cursor(SegmentedReader& reader) : reader(reader) {}

    bool Byte(uint8_t& b)
    {
        if (p == end && !Refill())
            return false;
        b = *p++;
        return true;
    }

    // Copies n bytes to out; false when the input ends first (what was read is written).
    bool Copy(uint64_t n, OutputFile& out)
    {
        while (n > 0) {
            if (p == end && !Refill())
                return false;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, static_cast<uint64_t>(end - p)));
            out.Write(p, take);
            p += take;
            n -= take;
        }
        return true;
    }

    // Copies entropy-coded data up to and including the next 0xFF; false when
    // the input ends first.
    bool CopyThroughFF(OutputFile& out)
    {
        for (;;) {
            if (p == end && !Refill())
                return false;
            const auto* ff = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
            if (ff) {
                out.Write(p, static_cast<size_t>(ff - p) + 1);
                p = ff + 1;
                return true;
            }
            out.Write(p, static_cast<size_t>(end - p));
            p = end;
        }
    }

private:
    bool Refill()
    {
        size_t n;
        if (!reader.NextSpan(p, n))
            return false;
        end = p + n;
        return true;
    }

    SegmentedReader& reader;
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
};

enum class Marker { StartOfImage, EndOfImage, Standalone, Restart, WithLength };

Marker Classify(uint8_t m)
{
    if (m == 0xD8) return Marker::StartOfImage;
    if (m == 0xD9) return Marker::EndOfImage;
    if (m == 0x01) return Marker::Standalone;            // TEM: no length
    if (m >= 0xD0 && m <= 0xD7) return Marker::Restart;  // RSTn: no length, data follows
    return Marker::WithLength;                           // everything else, 00 and FF included
}

}  // namespace

bool WalkImage(SegmentedReader& in, OutputFile& out)
{
    Cursor cursor(in);
    bool inImage = false;
    bool inData = false;  // copying entropy-coded data
    for (;;) {
        uint8_t marker;
        if (inData) {
            // Data runs until an 0xFF followed by anything but 0x00 (a stuffed
            // FF 00 is data); that following byte is the next marker.
            if (!cursor.CopyThroughFF(out) || !cursor.Byte(marker))
                return false;
            out.Write(marker);
            if (marker == 0x00)
                continue;
        } else {
            uint8_t b;
            if (!cursor.Byte(b))
                return false;
            if (b != 0xFF) {
                if (!inImage)
                    return false;  // not an image: this byte is not part of it
                out.Write(b);
                inData = true;
                continue;
            }
            out.Write(b);
            if (!cursor.Byte(marker))
                return false;
            out.Write(marker);
        }
        switch (Classify(marker)) {
        case Marker::StartOfImage:
            inImage = true;  // a second start of image changes nothing
            inData = false;
            break;
        case Marker::EndOfImage:
            return inImage;
        case Marker::Standalone:
            inData = false;
            break;
        case Marker::Restart:
            // A restart interval starts with entropy-coded data, which may
            // begin with a stuffed FF 00: keep copying data, do not read a
            // marker (and a length) there.
            inData = true;
            break;
        case Marker::WithLength: {
            uint8_t hi, lo;
            if (!cursor.Byte(hi))
                return false;
            out.Write(hi);
            if (!cursor.Byte(lo))
                return false;
            out.Write(lo);
            const unsigned length = hi * 256u + lo;  // lengths 0 to 2 cover only themselves
            if (length > 2 && !cursor.Copy(length - 2, out))
                return false;
            inData = false;
            break;
        }
        }
    }
}
