#include "JpegSkeleton.h"

#include <algorithm>

namespace salvora {

namespace {

// Segments the library reads with a length it then skips unread.
bool SkippedUnread(uint8_t marker)
{
    return (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
}

// Markers the library knows and reads a length for: SOFn, DHT, DAC, SOS,
// DQT, DNL, DRI, APPn, COM.
bool HasLength(uint8_t marker)
{
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xDD) ||
           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Frame types the library decodes (baseline, extended, progressive,
// arithmetic); the others it refuses at once.
bool SupportedFrame(uint8_t marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

// What the library reads of an APP0 (JFIF) and an APP14 (Adobe) segment,
// looking for its mark; the rest it skips.
constexpr uint32_t kJfifHead = 14;
constexpr uint32_t kAdobeHead = 12;

}  // namespace

void JpegSkeleton::Feed(const uint8_t* data, size_t n)
{
    size_t i = 0;
    while (i < n && state != State::Done) {
        const uint8_t b = data[i];
        switch (state) {
        case State::Start:
            // The library reads the first two bytes as the start of image.
            out.push_back(b);
            ++i;
            if (++startBytes == 2)
                state = State::Search;
            break;
        case State::Search:
            // Everything up to an FF is data (or garbage the library skips).
            while (i < n && data[i] != 0xFF)
                ++i;
            if (i < n) {
                ++i;
                state = State::SearchAfterFF;
            }
            break;
        case State::SearchAfterFF:
            ++i;
            if (b == 0xFF)
                break;  // fill byte
            if (b == 0x00) {
                state = State::Search;  // stuffed FF: data
                break;
            }
            OnMarker(b);
            break;
        case State::Length1:
            lengthHigh = b;
            ++i;
            state = State::Length2;
            break;
        case State::Length2: {
            ++i;
            const uint32_t length = lengthHigh * 256u + b;
            remaining = length >= 2 ? length - 2 : 0;
            const bool app = marker == 0xE0 || marker == 0xEE;
            const uint32_t head = marker == 0xE0 ? kJfifHead : kAdobeHead;
            // A segment read unread, or an APP0 or APP14 after the first
            // mark of its kind (or too short to hold one), changes nothing
            // the library does: it leaves no trace in the skeleton.
            if (SkippedUnread(marker) || (app && ((marker == 0xE0 ? keptJfif : keptAdobe) || remaining < head))) {
                out.resize(markerAt);
                copyContent = false;
                markHead = false;
                copyLeft = 0;
            } else {
                copyContent = true;
                markHead = app;
                copyLeft = app ? head : remaining;
                // An APP0 or APP14 keeps its head: its length says so.
                const uint32_t kept = app ? head + 2 : length;
                out.push_back(app ? static_cast<uint8_t>(kept >> 8) : lengthHigh);
                out.push_back(app ? static_cast<uint8_t>(kept & 0xFF) : b);
            }
            // With a length below 2, what the library reads next would come
            // from the bytes that follow, which the skeleton leaves out.
            if (length < 2 && copyContent && marker != 0xDC)
                unreliable = true;
            if (remaining > 0)
                state = State::Content;
            else
                EndSegment();
            break;
        }
        case State::Content: {
            const size_t take = remaining < n - i ? remaining : n - i;
            const size_t copy = take < copyLeft ? take : copyLeft;
            if (copyContent)
                out.insert(out.end(), data + i, data + i + copy);
            copyLeft -= static_cast<uint32_t>(copy);
            i += take;
            remaining -= static_cast<uint32_t>(take);
            if (remaining == 0)
                EndSegment();
            break;
        }
        case State::Done:
            break;
        }
    }
}

// The end of a segment's contents. The head of an APP0 or APP14 stays only
// when it holds the mark the library looks for.
void JpegSkeleton::EndSegment()
{
    state = State::Search;
    if (!markHead)
        return;
    markHead = false;
    const uint8_t* head = out.data() + markerAt + 4;
    if (marker == 0xE0 && std::equal(head, head + 5, "JFIF"))  // with its terminating zero
        keptJfif = true;
    else if (marker == 0xEE && std::equal(head, head + 5, "Adobe"))
        keptAdobe = true;
    else
        out.resize(markerAt);
}

void JpegSkeleton::OnMarker(uint8_t m)
{
    marker = m;
    markerAt = out.size();
    out.push_back(0xFF);
    out.push_back(m);
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xCC;
    if (HasLength(m) && !(frame && !SupportedFrame(m))) {
        state = State::Length1;
        return;
    }
    // The end of image ends the stream. Every other marker without a length
    // is kept and the search goes on: restart markers and TEM carry nothing;
    // a marker the library refuses (an unknown one, a second start of image,
    // an unsupported frame) ends the decode where it is read, but inside a
    // scan with restart intervals the library may pass over it.
    state = m == 0xD9 ? State::Done : State::Search;
}

const std::vector<uint8_t>& JpegSkeleton::Finish()
{
    // A stream cut between the two bytes of a length: the library reads the
    // first one, then the end of the input.
    if (state == State::Length2) {
        out.push_back(lengthHigh);
        state = State::Done;
    }
    return out;
}

}  // namespace salvora
