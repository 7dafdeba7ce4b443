#include "JpegSkeleton.h"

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
            copyContent = !SkippedUnread(marker);
            if (copyContent || length < 2) {
                out.push_back(lengthHigh);
                out.push_back(b);
            } else {
                out.push_back(0x00);  // the contents go, so does their length
                out.push_back(0x02);
            }
            // With a length below 2, what the library reads next would come
            // from the bytes that follow, which the skeleton leaves out.
            if (length < 2 && copyContent && marker != 0xE0 && marker != 0xEE && marker != 0xDC)
                unreliable = true;
            state = remaining > 0 ? State::Content : State::Search;
            break;
        }
        case State::Content: {
            const size_t take = remaining < n - i ? remaining : n - i;
            if (copyContent)
                out.insert(out.end(), data + i, data + i + take);
            i += take;
            remaining -= static_cast<uint32_t>(take);
            if (remaining == 0)
                state = State::Search;
            break;
        }
        case State::Done:
            break;
        }
    }
}

void JpegSkeleton::OnMarker(uint8_t m)
{
    marker = m;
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
