/*
 * Follows a JPEG's bytes as they come, in pieces, and finds the first place where the stream stops
 * decoding; it produces no pixels. Feed alternates between FeedMarkers, which gathers header
 * segments, and FeedScan, which buffers entropy-coded bytes for DecodeAvailable to decode one MCU
 * after another. An MCU that runs out of bytes is rolled back and decoded again once more arrive.
 * SetBreak keeps the first fault and stops the machine, and Finish, called after the last piece,
 * reports an image that did not reach its end marker. Along the way checkpoints are kept near
 * cluster boundaries, from which Resume can decode again.
 */
#include "ScanDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace salvora {

namespace {

// The largest frame whose progressive scans are followed: one 64-bit mask of
// nonzero coefficients per block, so at most 64 MiB of masks.
constexpr uint64_t kMaxMaskedBlocks = uint64_t(1) << 23;

// JPEG stores 16-bit numbers high byte first: 0x01 0x02 reads as 258.
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Turns the t bits of a coefficient into its signed value: the upper half of the range stands for
// itself, the lower half for negatives. With t = 3, 5 stays 5 and 2 becomes 2 - 8 + 1 = -5. t must
// be at least 1, or the shift by t - 1 is undefined; callers skip a size of 0.
int Extend(int v, int t) {
    return v < (1 << (t - 1)) ? v - (1 << t) + 1 : v;
}

// RST0 to RST7; the low three bits are the number that counts round from 0 to 7.
bool IsRestart(uint8_t m) {
    return m >= 0xD0 && m <= 0xD7;
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator lacks its text; the empty
// string after it serves a value outside the enumeration. The strings are literals and must not be
// freed.
const char* ScanBreakText(ScanBreak why) {
    switch (why) {
    case ScanBreak::none: return "decodes";
    case ScanBreak::badCode: return "a code no Huffman table holds";
    case ScanBreak::tooManyCoefficients: return "a block of more than 64 coefficients";
    case ScanBreak::badValue: return "a coefficient of impossible size";
    case ScanBreak::restartOutOfSequence: return "a restart marker out of sequence";
    case ScanBreak::misplacedMarker: return "a marker that cannot stand there";
    case ScanBreak::pastLastBlock: return "data past the frame's last block";
    case ScanBreak::endedEarly: return "a scan that stops before the frame's last block";
    case ScanBreak::badSegment: return "a table, frame or scan header that does not hold together";
    case ScanBreak::unsupported: return "a coding the decoder does not follow";
    }
    return "";
}

// A clusterSize of 0 turns checkpoints off. Otherwise the first boundary lies strictly after the
// image's start: with clusters of 4096 and a start at 8192 it is (2 + 1) * 4096 = 12288.
ScanDecoder::ScanDecoder(uint32_t clusterSize, int64_t imageStart, uint32_t progressiveClusterSize)
    : clusterSize_(clusterSize), imageStart_(imageStart), progressiveClusterSize_(progressiveClusterSize) {
    segment_.reserve(1024);
    if (clusterSize_ > 0)
        nextBoundary_ = (imageStart_ / clusterSize_ + 1) * int64_t(clusterSize_);
}

// The first break wins and later calls change nothing, so code that knows a better cause or place
// must set break_ back to none first, as DecodeAvailable does with the offset of -1 that
// DecodeBlock passes.
void ScanDecoder::SetBreak(ScanBreak why, int64_t offset) {
    if (break_ != ScanBreak::none)
        return;
    break_ = why;
    breakOffset_ = offset;
    mode_ = Mode::done;
}

void ScanDecoder::Feed(const uint8_t* data, size_t n) {
    // A scan that ends hands back the bytes after it (spill_), read again as
    // markers: a loop, not a recursion, however many scans one piece holds.
    std::vector<uint8_t> spill;
    while (n > 0 && break_ == ScanBreak::none && mode_ != Mode::done) {
        if (mode_ == Mode::scan) {
            FeedScan(data, n);
            n = 0;
            // FeedScan has copied its input into buf_, so the old spill, which data may still
            // point into, can be swapped away here.
            if (!spill_.empty()) {
                spill.swap(spill_);
                spill_.clear();
                data = spill.data();
                n = spill.size();
            }
        } else {
            const size_t used = FeedMarkers(data, n);
            data += used;
            n -= used;
        }
    }
    // Bytes left over once the image has ended or broken are counted but not looked at.
    offset_ += int64_t(n);
}

// Must come after the last Feed: an image neither ended nor broken by then breaks where its bytes
// stop.
void ScanDecoder::Finish() {
    if (break_ != ScanBreak::none || ended_)
        return;
    SetBreak(ScanBreak::endedEarly, offset_);
}

// Returns how many bytes it used. It stops early when a break is set, the image ends or a scan
// begins, so that Feed can pass the rest to FeedScan. The mode and counters live in members, so a
// marker, length or segment may be split between pieces.
size_t ScanDecoder::FeedMarkers(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        const int64_t at = offset_++;
        switch (mode_) {
        case Mode::start:
            // The image must open with FF D8. at is the byte's offset within the image, so the two
            // tests apply to its first two bytes alone.
            if ((at == 0 && b != 0xFF) || (at == 1 && b != 0xD8)) {
                SetBreak(ScanBreak::misplacedMarker, at);
                return i + 1;
            }
            if (at == 1)
                mode_ = Mode::marker, marker_ = 0;
            break;
        case Mode::marker:
            // marker_ tells how far a marker has been read: 0 while its 0xFF is awaited, 0xFF
            // while its code is awaited, and from then on the code itself until the segment ends.
            if (marker_ == 0) {
                if (b != 0xFF) {
                    SetBreak(ScanBreak::misplacedMarker, at);
                    return i + 1;
                }
                marker_ = 0xFF;
                break;
            }
            if (b == 0xFF)
                break;  // fill before a marker
            marker_ = 0;
            // An end marker counts only after at least one scan has begun. A break is placed on
            // the marker's 0xFF, one byte back, while endOffset_ is the offset just past the
            // marker.
            if (b == 0xD9) {
                if (scanCount_ == 0) {
                    SetBreak(ScanBreak::misplacedMarker, at - 1);
                } else {
                    ended_ = true;
                    endOffset_ = at + 1;
                    mode_ = Mode::done;
                }
                return i + 1;
            }
            if (b == 0x01)
                break;  // TEM stands alone
            // None of these may stand between segments: a stuffed zero, a second start of image, a
            // restart marker, or DNL (0xDC), which would give the height after the first scan.
            if (b == 0x00 || b == 0xD8 || IsRestart(b) || b == 0xDC) {
                SetBreak(ScanBreak::misplacedMarker, at - 1);
                return i + 1;
            }
            marker_ = b;
            mode_ = Mode::length;
            lengthBytes_ = 0;
            segmentLeft_ = 0;
            segmentStart_ = at - 1;
            break;
        case Mode::length:
            // The length comes high byte first and counts its own two bytes, hence the minimum of
            // 2 and the subtraction: 00 11 leaves 15 bytes of data.
            segmentLeft_ = segmentLeft_ << 8 | b;
            if (++lengthBytes_ < 2)
                break;
            if (segmentLeft_ < 2) {
                SetBreak(ScanBreak::badSegment, segmentStart_);
                return i + 1;
            }
            segmentLeft_ -= 2;
            segment_.clear();
            {
                // Frame headers, Huffman tables, scan headers and restart intervals are collected
                // for Segment. Other segments, such as APPn, comments and quantization tables,
                // have no bearing on whether the codes decode and are only counted past.
                const bool wanted = (marker_ >= 0xC0 && marker_ <= 0xCF) || marker_ == 0xDA || marker_ == 0xDD;
                mode_ = wanted ? Mode::segment : Mode::skip;
            }
            // A segment without data must be closed here, since no byte of its own will come to
            // close it.
            if (segmentLeft_ == 0 && SegmentDone())
                return i + 1;
            break;
        case Mode::segment:
        case Mode::skip: {
            // Takes the rest of the segment, or of the piece, in one go. The byte at i is already
            // counted in offset_ and the loop will step i once more, so both move by take - 1.
            const size_t take = std::min<size_t>(segmentLeft_, n - i);
            if (mode_ == Mode::segment)
                segment_.insert(segment_.end(), data + i, data + i + take);
            offset_ += int64_t(take) - 1;
            i += take - 1;
            segmentLeft_ -= uint32_t(take);
            if (segmentLeft_ == 0 && SegmentDone())
                return i + 1;
            break;
        }
        case Mode::scan:
        case Mode::done:
            break;
        }
    }
    return n;
}

// Acts on a segment whose last byte has been read. Returns true when FeedMarkers must stop at
// once: on a break, or because the segment was a scan header and the next byte belongs to
// entropy-coded data.
bool ScanDecoder::SegmentDone() {
    if (mode_ == Mode::segment) {
        Segment(marker_);
        if (break_ != ScanBreak::none || mode_ == Mode::done)
            return true;
    } else {
        mode_ = Mode::marker;
    }
    marker_ = 0;
    if (mode_ == Mode::scan && keepScanStarts_)
        KeepScanStart();
    return mode_ == Mode::scan;
}

// Keeps a copy of the decoder as it stands after a scan's header and before the scan's first byte,
// from which that scan can be decoded again. A new scan replaces the copy of the one before.
void ScanDecoder::KeepScanStart() {
    // The copy keeps no checkpoints: they are set aside while it is made.
    std::vector<ScanCheckpoint> checkpoints;
    checkpoints.swap(checkpoints_);
    scanStart_.reset();  // the last scan's copy is not copied into this one
    auto copy = std::make_shared<ScanDecoder>(*this);
    checkpoints_.swap(checkpoints);
    // With its cluster sizes at 0 the copy gathers neither checkpoints nor mask changes when it is
    // fed, and it takes no copies of itself at later scans.
    copy->clusterSize_ = 0;
    copy->progressiveClusterSize_ = 0;
    copy->havePending_ = false;
    copy->maskChanges_.clear();
    copy->keepScanStarts_ = false;
    scanStart_ = std::move(copy);
}

// The mode goes back to marker first because StartScan may then set it to scan. A handler that
// returns false gets the general badSegment break; one that has set a more exact break keeps it.
void ScanDecoder::Segment(uint8_t marker) {
    mode_ = Mode::marker;
    bool ok = true;
    if (marker == 0xC4) {
        ok = Tables();
    } else if (marker == 0xDD) {
        // An interval of 0 means no restart markers. The value takes effect when the next scan
        // header loads restartsLeft_.
        ok = segment_.size() == 2;
        if (ok)
            restartInterval_ = Be16(segment_.data());
    } else if (marker == 0xDA) {
        if (!frameSeen_) {
            SetBreak(ScanBreak::misplacedMarker, segmentStart_);
            return;
        }
        ok = StartScan();
    } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
        if (frameSeen_) {
            SetBreak(ScanBreak::misplacedMarker, segmentStart_);
            return;
        }
        progressive_ = marker == 0xC2;
        ok = Frame();
    } else if (marker == 0xC8 || marker == 0xCC) {
        // JPG extension and arithmetic conditioning: reserved or arithmetic.
        SetBreak(ScanBreak::unsupported, segmentStart_);
        return;
    } else {
        // Lossless, hierarchical and arithmetic frames.
        SetBreak(ScanBreak::unsupported, segmentStart_);
        return;
    }
    if (!ok && break_ == ScanBreak::none)
        SetBreak(ScanBreak::badSegment, segmentStart_);
}

// Reads precision, height, width and component count (six bytes), then three bytes for each
// component: id, sampling factors and a quantization table number that is not used here. The
// segment must be exactly that long. It then lays out the block grids that the scans are counted
// against.
bool ScanDecoder::Frame() {
    const auto& s = segment_;
    if (s.size() < 6)
        return false;
    precision_ = s[0];
    height_ = Be16(&s[1]);
    width_ = Be16(&s[3]);
    const int count = s[5];
    if ((precision_ != 8 && precision_ != 12) || width_ == 0 || count < 1 || count > 4 ||
        s.size() != size_t(6 + 3 * count))
        return false;
    // A height of 0 means that a DNL marker gives it later, which this decoder does not follow.
    if (height_ == 0) {
        SetBreak(ScanBreak::unsupported, segmentStart_);
        return true;
    }
    comps_.assign(size_t(count), Component{});
    hMax_ = vMax_ = 1;
    for (int c = 0; c < count; ++c) {
        Component& k = comps_[size_t(c)];
        k.id = s[size_t(6 + 3 * c)];
        k.h = s[size_t(7 + 3 * c)] >> 4;
        k.v = s[size_t(7 + 3 * c)] & 15;
        if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4)
            return false;
        hMax_ = std::max<int>(hMax_, k.h);
        vMax_ = std::max<int>(vMax_, k.v);
    }
    // An MCU covers 8 * hMax_ by 8 * vMax_ pixels and the image is rounded up to whole ones. A
    // width of 1000 with hMax_ = 2 gives (1000 + 15) / 16 = 63 MCUs, so a component with h = 2
    // gets 126 blocks a row and one with h = 1 gets 63.
    mcusWide_ = (width_ + 8 * uint32_t(hMax_) - 1) / (8 * uint32_t(hMax_));
    mcusHigh_ = (height_ + 8 * uint32_t(vMax_) - 1) / (8 * uint32_t(vMax_));
    uint64_t blocks = 0;
    for (Component& k : comps_) {
        k.blocksWide = mcusWide_ * k.h;
        k.blocksHigh = mcusHigh_ * k.v;
        // The masks of all components share one array, one component after another, and maskStart
        // is the index of a component's first block. In a progressive frame the limit below keeps
        // these indexes well within 32 bits.
        k.maskStart = uint32_t(blocks);
        blocks += uint64_t(k.blocksWide) * k.blocksHigh;
    }
    if (progressive_ && clusterSize_ > 0 && progressiveClusterSize_ > 0) {
        // No scan has begun: the checkpoints are kept closer from the first.
        clusterSize_ = progressiveClusterSize_;
        nextBoundary_ = (imageStart_ / clusterSize_ + 1) * int64_t(clusterSize_);
    }
    if (progressive_) {
        if (blocks > kMaxMaskedBlocks) {
            SetBreak(ScanBreak::unsupported, segmentStart_);
            return true;
        }
        nonzero_.bits.assign(size_t(blocks), 0);
    }
    frameSeen_ = true;
    return true;
}

// One segment may hold several tables, each made of a class and slot byte, 16 counts (the codes of
// length 1 to 16) and then the values in code order. A table replaces the one in its slot. An
// empty segment changes nothing and is accepted.
bool ScanDecoder::Tables() {
    const auto& s = segment_;
    size_t at = 0;
    while (at < s.size()) {
        if (s.size() - at < 17)
            return false;
        const int kind = s[at] >> 4, slot = s[at] & 15;
        if (kind > 1 || slot > 3)
            return false;
        int total = 0;
        for (int i = 1; i <= 16; ++i)
            total += s[at + size_t(i)];
        // The test above has made sure of 17 bytes, so the subtraction cannot wrap. The limit of
        // 256 keeps the values within a byte's range of symbols.
        if (total > 256 || s.size() - at - 17 < size_t(total))
            return false;
        // Copies of a decoder share their tables until one of them changes a table.
        if (!tables_ || tables_.use_count() > 1)
            tables_ = tables_ ? std::make_shared<TableSet>(*tables_) : std::make_shared<TableSet>();
        Huffman& h = kind == 0 ? tables_->dc[size_t(slot)] : tables_->ac[size_t(slot)];
        // Cleared first so that nothing of the slot's former table stays behind, and marked
        // present only once the new one is complete.
        h = Huffman{};
        // Codes are canonical: those of one length are consecutive, and the next length starts at
        // the following number doubled. One code of length 1 and two of length 2 give 0, then 10
        // and 11, so minCode[2] = 2, maxCode[2] = 3 and valPtr[2] = 1. A third code of length 2
        // would bring code to 5, above 1 << 2, and fail.
        int code = 0, k = 0;
        for (int len = 1; len <= 16; ++len) {
            const int count = s[at + size_t(len)];
            h.valPtr[size_t(len)] = k;
            h.minCode[size_t(len)] = uint16_t(code);
            code += count;
            k += count;
            if (code > (1 << len))
                return false;  // more codes than the length can hold
            // A length without codes gets -1, which no code read from the stream can be at or
            // below, so DecodeLong passes on to the next length.
            h.maxCode[size_t(len)] = count ? code - 1 : -1;
            code <<= 1;
        }
        h.maxCode[17] = INT_MAX;
        for (int i = 0; i < total; ++i)
            h.values[size_t(i)] = s[at + 17 + size_t(i)];
        // Codes of up to 9 bits in one look.
        code = 0;
        k = 0;
        for (int len = 1; len <= 9; ++len) {
            const int count = s[at + size_t(len)];
            for (int i = 0; i < count; ++i, ++k, ++code) {
                // A short code fills the entries of all 9-bit patterns that begin with it: 10
                // (length 2) takes entries 256 to 383. The entry holds the length in its high byte
                // and the value in its low one. The count check above keeps the index below 512.
                const int first = code << (9 - len), span = 1 << (9 - len);
                for (int j = 0; j < span; ++j)
                    h.fast[size_t(first + j)] = uint16_t(len << 8 | h.values[size_t(k)]);
            }
            code <<= 1;
        }
        h.present = true;
        at += 17 + size_t(total);
    }
    return true;
}

// Reads a scan header: a component count, an id and table byte for each, then the spectral band
// and bit positions. If all fits together, it resets the per-scan state and puts the decoder in
// scan mode. False means a malformed header; a missing table sets its own break and returns true.
bool ScanDecoder::StartScan() {
    const auto& s = segment_;
    if (s.empty())
        return false;
    const int count = s[0];
    if (count < 1 || count > 4 || s.size() != size_t(4 + 2 * count))
        return false;
    parts_.clear();
    for (int i = 0; i < count; ++i) {
        const uint8_t id = s[size_t(1 + 2 * i)];
        int comp = -1;
        for (size_t c = 0; c < comps_.size(); ++c)
            if (comps_[c].id == id)
                comp = int(c);
        if (comp < 0)
            return false;
        // A component may stand only once in a scan.
        for (const ScanPart& p : parts_)
            if (p.comp == comp)
                return false;
        parts_.push_back({comp, s[size_t(2 + 2 * i)] >> 4, s[size_t(2 + 2 * i)] & 15});
        if (parts_.back().dcTable > 3 || parts_.back().acTable > 3)
            return false;
    }
    const size_t tail = size_t(1 + 2 * count);
    ss_ = s[tail];
    se_ = s[tail + 1];
    ah_ = s[tail + 2] >> 4;
    al_ = s[tail + 2] & 15;
    if (progressive_) {
        // A progressive scan codes either DC alone (ss_ = se_ = 0, one or more components) or a
        // band of AC coefficients of a single component. A sequential scan must cover the whole
        // block, 0 to 63, in one pass.
        if (ss_ > se_ || se_ > 63 || (ss_ == 0 && se_ != 0) || (ss_ > 0 && count != 1) || al_ > 13 || ah_ > 13)
            return false;
    } else if (ss_ != 0 || se_ != 63 || ah_ != 0 || al_ != 0) {
        return false;
    }
    if (progressive_)
        for (const ScanPart& p : parts_)
            for (int k = ss_; k <= se_; ++k) {
                // lowBit remembers the lowest bit coded so far, below 0 before the first pass. A
                // first pass must find the coefficient uncoded, and a refinement must go on from
                // where the last one stopped: after a pass with al_ = 2, one with ah_ = 2 is in
                // order and one with ah_ = 1 is not. A wrong order only clears refinedInOrder_;
                // decoding goes on.
                int8_t& low = comps_[size_t(p.comp)].lowBit[size_t(k)];
                refinedInOrder_ = refinedInOrder_ && (ah_ == 0 ? low < 0 : low == ah_);
                low = int8_t(al_);
            }
    // The tables a scan uses must be given before it.
    for (const ScanPart& p : parts_) {
        // A DC refinement takes plain bits and needs no table; a first DC pass needs the DC table
        // alone and an AC pass the AC table alone.
        const bool needDc = !progressive_ || (ss_ == 0 && ah_ == 0);
        const bool needAc = !progressive_ || ss_ > 0;
        const bool haveDc = tables_ && tables_->dc[size_t(p.dcTable)].present;
        const bool haveAc = tables_ && tables_->ac[size_t(p.acTable)].present;
        if ((needDc && !haveDc) || (needAc && !haveAc)) {
            SetBreak(ScanBreak::badCode, segmentStart_);
            return true;
        }
    }
    // A scan of one component takes one block an MCU and leaves out the blocks that merely pad the
    // image to whole MCUs. For a width of 1000 with hMax_ = 2 and h = 2 it has 125 blocks a row,
    // although blocksWide is 126. Using the padded count would make the decoder look for blocks
    // that are not coded.
    if (count == 1) {
        const Component& k = comps_[size_t(parts_[0].comp)];
        scanWide_ = ((width_ * k.h + uint32_t(hMax_) - 1) / uint32_t(hMax_) + 7) / 8;
        const uint32_t high = ((height_ * k.v + uint32_t(vMax_) - 1) / uint32_t(vMax_) + 7) / 8;
        mcusInScan_ = scanWide_ * high;
    } else {
        scanWide_ = mcusWide_;
        mcusInScan_ = mcusWide_ * mcusHigh_;
    }
    mcu_ = 0;
    dc_.fill(0);
    eobRun_ = 0;
    restartsLeft_ = restartInterval_;
    nextRestart_ = 0;
    ++scanCount_;
    scanOpen_ = true;
    maskChanges_.clear();
    // offset_ already stands just past the header, so the buffer starts at the scan's first byte.
    EmptyBits();
    placeMcu_ = kNoPlace;

    if (skimming_) {
        // A refinement reads which coefficients are nonzero: where a skimmed
        // scan left that unknown, it is skimmed as well. So is any scan once
        // the image cannot end refined in order.
        skim_ = !refinedInOrder_;
        if (progressive_ && ss_ > 0 && ah_ > 0)
            for (const ScanPart& p : parts_)
                skim_ = skim_ || masksUnknown_[size_t(p.comp)];
    }
    // One scan of an image at most is scored: the first to list component 0 first and to carry its
    // DC values from the start. Refinements and AC scans hold no DC differences to compare.
    scoring_ = !scored_ && parts_[0].comp == 0 && ss_ == 0 && ah_ == 0;
    scored_ = scored_ || scoring_;
    if (scoring_) {
        const Component& k = comps_[0];
        dcAbove_.assign(k.blocksWide, 0);
        dcRow_.assign(k.blocksWide, 0);
    }
    mode_ = Mode::scan;
    return true;
}

// buf_ may still hold bytes of an MCU left unfinished by the last piece, so new bytes go behind
// them. If the scan ends in this piece, EndScan moves offset_ back to the marker.
void ScanDecoder::FeedScan(const uint8_t* data, size_t n) {
    buf_.insert(buf_.end(), data, data + n);
    offset_ = bufStart_ + int64_t(buf_.size());
    DecodeAvailable();
}

// Brings the bit buffer to at least need bits. Where no data byte can be taken it supplies zero
// bits and counts them in padBits_, so the decoding code need not test for the end at each read.
// DecodeAvailable judges afterwards whether such bits were used, and atMarker_ tells it why they
// were supplied: true at a marker, false when the bytes ran out.
bool ScanDecoder::FillSlow(int need) {
    while (accBits_ < need) {
        // Once zeros have been supplied no real byte may be loaded behind them, or the bits would
        // be out of order; DecodeAvailable takes them off before the next MCU.
        if (padBits_ > 0) {
            acc_ <<= 8;
            accBits_ += 8;
            padBits_ += 8;
            continue;
        }
        if (pos_ >= buf_.size()) {
            atMarker_ = false;
            padBits_ = 8;
            acc_ <<= 8;
            accBits_ += 8;
            continue;
        }
        // byteAt_ is a ring holding the offsets of the bytes last loaded, and loads_ counts all
        // loads, so NextBitOffset can find the byte a bit came from.
        const uint8_t b = buf_[pos_];
        if (b != 0xFF) {
            acc_ = acc_ << 8 | b;
            byteAt_[loads_++ % byteAt_.size()] = bufStart_ + int64_t(pos_);
            accBits_ += 8;
            ++pos_;
            continue;
        }
        // A 0xFF that ends the buffer may be data or the start of a marker, so it is left unread
        // and treated as the bytes running out.
        if (pos_ + 1 >= buf_.size()) {
            atMarker_ = false;
            padBits_ = 8;
            acc_ <<= 8;
            accBits_ += 8;
            continue;
        }
        // FF 00 stands for a data byte of 0xFF. The zero is dropped and the pair is recorded at
        // the offset of its 0xFF.
        if (buf_[pos_ + 1] == 0x00) {
            acc_ = acc_ << 8 | 0xFF;
            byteAt_[loads_++ % byteAt_.size()] = bufStart_ + int64_t(pos_);
            accBits_ += 8;
            pos_ += 2;
            continue;
        }
        // Anything else after 0xFF ends the data. pos_ stays on the 0xFF, where the marker is
        // examined later.
        atMarker_ = true;
        padBits_ = 8;
        acc_ <<= 8;
        accBits_ += 8;
    }
    // Then as many plain bytes as the buffer holds, while no zero bits were
    // supplied: the next codes seldom need another call. Bits are taken
    // from the bytes in order either way, so the state at every MCU start
    // means what it meant.
    while (padBits_ == 0 && accBits_ <= 48 && pos_ < buf_.size() && buf_[pos_] != 0xFF) {
        acc_ = acc_ << 8 | buf_[pos_];
        byteAt_[loads_++ % byteAt_.size()] = bufStart_ + int64_t(pos_);
        accBits_ += 8;
        ++pos_;
    }
    return true;
}

// Takes the next n bits, highest first. With 10 bits held and n = 3 it shifts by 7 and leaves 7. A
// count of 0 takes nothing.
int ScanDecoder::Bits(int n) {
    if (n == 0)
        return 0;
    Fill(n);
    const int v = int((acc_ >> (accBits_ - n)) & ((uint64_t(1) << n) - 1));
    accBits_ -= n;
    return v;
}

// Finds a code longer than the 9 bits the fast table covers. At least 16 bits must already be
// held, as nothing is filled here. The first length whose largest code is not exceeded is the
// right one: with minCode[10] = 1020 and valPtr[10] = 40, code 1022 gives value number 42. Returns
// -1, taking no bits, if no length fits.
int ScanDecoder::DecodeLong(const Huffman& table) {
    for (int len = 10; len <= 16; ++len) {
        const int32_t code = int32_t((acc_ >> (accBits_ - len)) & ((uint64_t(1) << len) - 1));
        if (code <= table.maxCode[size_t(len)]) {
            accBits_ -= len;
            const int index = table.valPtr[size_t(len)] + code - table.minCode[size_t(len)];
            return index >= 0 && index < 256 ? table.values[size_t(index)] : -1;
        }
    }
    return -1;
}

int64_t ScanDecoder::NextBitOffset(bool wholeBytes) const {
    // The byte that holds the next bit not yet used (or, with wholeBytes,
    // the first byte none of whose bits is used): among those in the bit
    // buffer (a stuffed FF 00 counts as its FF), or the next to be read.
    const int real = accBits_ - padBits_;
    // With 13 unused bits, (13 + 7) / 8 = 2 loads back is the byte still partly unused, while 13 /
    // 8 = 1 load back is the first one wholly unused.
    const uint64_t back = real <= 0 ? 0 : wholeBytes ? uint64_t(real) / 8 : uint64_t(real + 7) / 8;
    if (back == 0)
        return bufStart_ + int64_t(pos_);
    // Further back than the ring reaches, the next unread byte is the nearest place known.
    if (back > loads_ || back > byteAt_.size())
        return bufStart_ + int64_t(pos_);
    return byteAt_[(loads_ - back) % byteAt_.size()];
}

namespace {

enum class Step { ok, needMore, broke };

}  // namespace

// Walks through one block's codes and keeps only what later steps need: the DC predictor, the mask
// of nonzero coefficients, the end-of-band run and the totals. On an error it breaks with offset
// -1 and returns false, leaving the place to DecodeAvailable. part must be an element of parts_
// itself, not a copy, because its position there selects the predictor in dc_.
bool ScanDecoder::DecodeBlock(const ScanPart& part, uint32_t blockIndex, bool lumaScored, uint32_t column, uint32_t row,
                              uint32_t rowInMcu, uint32_t rowsInMcu) {
    // The longest DC difference and AC value, in bits, that 8-bit and 12-bit samples can give.
    const int maxDc = precision_ == 8 ? 11 : 15;
    const int maxAc = precision_ == 8 ? 10 : 14;
    if (!progressive_) {
        const int t = Decode(tables_->dc[size_t(part.dcTable)]);
        if (t < 0)
            return SetBreak(ScanBreak::badCode, -1), false;
        if (t > maxDc)
            return SetBreak(ScanBreak::badValue, -1), false;
        dc_[size_t(&part - parts_.data())] += t ? Extend(Bits(t), t) : 0;
        const Huffman& ac = tables_->ac[size_t(part.acTable)];
        for (int k = 1; k < 64;) {
            const int rs = Decode(ac);
            if (rs < 0)
                return SetBreak(ScanBreak::badCode, -1), false;
            // The code's high half is a run of zero coefficients and its low half the size of the
            // value after them: 0x32 skips three and then reads 2 bits. 0xF0 skips sixteen; a size
            // of 0 with another run ends the block. Sixteen zeros from k = 48 just fill the block,
            // from k = 49 they overrun it.
            const int r = rs >> 4, s = rs & 15;
            if (s == 0) {
                if (r != 15)
                    break;
                k += 16;
                if (k > 64)
                    return SetBreak(ScanBreak::tooManyCoefficients, -1), false;
                continue;
            }
            k += r;
            if (k > 63)
                return SetBreak(ScanBreak::tooManyCoefficients, -1), false;
            if (s > maxAc)
                return SetBreak(ScanBreak::badValue, -1), false;
            Bits(s);
            if (k == 63 && lumaScored)
                ++totals_.fullBlocks;  // coded to its last coefficient: noise, or zeros read as codes
            ++k;
        }
    } else if (ss_ == 0) {
        if (ah_ == 0) {
            const int t = Decode(tables_->dc[size_t(part.dcTable)]);
            if (t < 0)
                return SetBreak(ScanBreak::badCode, -1), false;
            if (t > maxDc)
                return SetBreak(ScanBreak::badValue, -1), false;
            dc_[size_t(&part - parts_.data())] += t ? Extend(Bits(t), t) : 0;
        } else {
            // A DC refinement is one plain bit a block.
            Bits(1);
        }
    } else {
        uint64_t& mask = nonzero_.bits[blockIndex];
        const Huffman& ac = tables_->ac[size_t(part.acTable)];
        if (ah_ == 0) {
            // The block lies in an end-of-band run begun earlier and takes no bits.
            if (eobRun_ > 0) {
                --eobRun_;
            } else {
                for (int k = ss_; k <= se_; ++k) {
                    const int rs = Decode(ac);
                    if (rs < 0)
                        return SetBreak(ScanBreak::badCode, -1), false;
                    const int r = rs >> 4, s = rs & 15;
                    if (s == 0) {
                        if (r < 15) {
                            // The run covers 2^r blocks plus the next r bits, less this one: r = 3
                            // and bits of value 5 leave 8 - 1 + 5 = 12 further blocks.
                            eobRun_ = (1u << r) - 1;
                            if (r)
                                eobRun_ += uint32_t(Bits(r));
                            break;
                        }
                        // Fifteen here and one from the loop make sixteen zeros.
                        k += 15;
                        continue;
                    }
                    k += r;
                    if (k > se_)
                        return SetBreak(ScanBreak::tooManyCoefficients, -1), false;
                    if (s > maxAc)
                        return SetBreak(ScanBreak::badValue, -1), false;
                    Bits(s);
                    mask |= uint64_t(1) << k;
                }
            }
        } else {
            // In a refinement, runs count only coefficients that are still zero; those already
            // nonzero take one correction bit each as they are passed. The mask must therefore be
            // exact, since one wrong bit in it puts all later reads out of step.
            int k = ss_;
            if (eobRun_ == 0) {
                for (; k <= se_; ++k) {
                    const int rs = Decode(ac);
                    if (rs < 0)
                        return SetBreak(ScanBreak::badCode, -1), false;
                    int r = rs >> 4;
                    const int s = rs & 15;
                    if (s != 0) {
                        // A coefficient that becomes nonzero in a refinement can only be plus or
                        // minus 1 at this bit position, so its size is 1 and the one bit read is
                        // its sign.
                        if (s != 1)
                            return SetBreak(ScanBreak::badValue, -1), false;
                        Bits(1);
                    } else if (r != 15) {
                        // This block is still counted in the run, unlike in a first pass: the code
                        // below reads its remaining correction bits and then takes it off.
                        eobRun_ = 1u << r;
                        if (r)
                            eobRun_ += uint32_t(Bits(r));
                        break;
                    }
                    // Say r = 2, k = 4 and only coefficient 5 is nonzero. Coefficient 4 lowers r
                    // to 1, 5 takes a correction bit, 6 lowers r to 0, and 7 brings it to -1, so
                    // the new coefficient is 7. For 0xF0 the loop stops on the sixteenth zero and
                    // the outer loop steps past it.
                    do {
                        if (mask >> k & 1) {
                            Bits(1);
                        } else if (--r < 0) {
                            break;
                        }
                        ++k;
                    } while (k <= se_);
                    if (s != 0) {
                        if (k > se_)
                            return SetBreak(ScanBreak::tooManyCoefficients, -1), false;
                        mask |= uint64_t(1) << k;
                    }
                }
            }
            // Of the mask only bits k to se_ count: the two shifts by k clear those below, the
            // other operand those above. The test of k against se_ also keeps the shift under 64
            // bits.
            if (eobRun_ > 0) {
                // A correction bit for each coefficient of the band already
                // nonzero.
                if (k <= se_)
                    for (uint64_t left = (mask >> k) << k & (~uint64_t(0) >> (63 - se_)); left != 0; left &= left - 1)
                        Bits(1);
                --eobRun_;
            }
        }
    }
    if (lumaScored) {
        ++totals_.lumaBlocks;
        const int32_t dc = dc_[size_t(&part - parts_.data())];
        // Only the top blocks of an MCU are compared, with the bottom blocks of the MCU row above.
        // A large average jump in DC there hints that the rows do not belong together. The bottom
        // row of this MCU is kept for the next comparison.
        if (rowInMcu == 0 && row > 0) {
            const double jump = std::abs(double(dc) - double(dcAbove_[column]));
            totals_.jumpSum += jump;
            ++totals_.jumps;
        }
        if (rowInMcu == rowsInMcu - 1)
            dcRow_[column] = dc;
    }
    return true;
}

// A scan of one component counts single blocks across that component's own grid, but steps down by
// blocksWide, padding included. An interleaved scan takes h by v blocks of each component in turn:
// MCU (3, 1) of a 2 by 2 component covers columns 6 and 7 of rows 2 and 3.
bool ScanDecoder::DecodeMcu(uint32_t mx, uint32_t my) {
    if (parts_.size() == 1) {
        const ScanPart& part = parts_[0];
        const Component& k = comps_[size_t(part.comp)];
        return DecodeBlock(part, k.maskStart + my * k.blocksWide + mx, scoring_, mx, my, 0, 1);
    }
    for (const ScanPart& part : parts_) {
        const Component& k = comps_[size_t(part.comp)];
        for (uint32_t y = 0; y < k.v; ++y)
            for (uint32_t x = 0; x < k.h; ++x) {
                const uint32_t bx = mx * k.h + x, by = my * k.v + y;
                if (!DecodeBlock(part, k.maskStart + by * k.blocksWide + bx, scoring_ && part.comp == 0, bx, by, y, k.v))
                    return false;
            }
    }
    return true;
}

// The row just decoded becomes the one above. The old row's storage is reused and overwritten
// column by column.
void ScanDecoder::RowDone() {
    dcAbove_.swap(dcRow_);
}

// From here on scans are searched for their end instead of decoded where possible; StartScan
// decides it anew for each later scan. The one in progress is skimmed at once, and if it is an AC
// scan its component's masks are no longer known, which rules out decoding a later refinement of
// it.
void ScanDecoder::Skim() {
    skimming_ = true;
    skim_ = true;
    scoring_ = false;
    if (mode_ != Mode::scan)
        return;
    if (progressive_ && ss_ > 0)
        for (const ScanPart& p : parts_)
            masksUnknown_[size_t(p.comp)] = true;
    EmptyBits();
}

// offset_ must already be right when this is called, because the empty buffer is taken to start
// there.
void ScanDecoder::EmptyBits() {
    buf_.clear();
    bufStart_ = offset_;
    pos_ = 0;
    acc_ = 0;
    accBits_ = padBits_ = 0;
    atMarker_ = false;
}

// Looks for the first marker that is not a restart marker, passing over stuffed zeros, and ends
// the scan there without checking a single code.
void ScanDecoder::SkimToMarker() {
    size_t at = pos_;
    for (;;) {
        const void* hit = at < buf_.size() ? std::memchr(buf_.data() + at, 0xFF, buf_.size() - at) : nullptr;
        if (hit == nullptr) {
            pos_ = buf_.size();
            break;
        }
        at = size_t(static_cast<const uint8_t*>(hit) - buf_.data());
        size_t last = at;  // the last 0xFF of the run
        while (last + 1 < buf_.size() && buf_[last + 1] == 0xFF)
            ++last;
        if (last + 1 >= buf_.size()) {
            // The unfinished run of 0xFF stays in the buffer, to be looked at again together with
            // the next piece.
            pos_ = at;  // the byte after the run decides
            break;
        }
        const uint8_t code = buf_[last + 1];
        if (code == 0x00 || IsRestart(code)) {
            at = last + 2;
            continue;
        }
        // The scan counts as complete, whatever number of MCUs it really held. The next marker
        // begins at the last 0xFF of the run.
        mcu_ = mcusInScan_;
        eobRun_ = 0;
        EndScan(last);
        return;
    }
    buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(pos_));
    bufStart_ += int64_t(pos_);
    pos_ = 0;
}

// Decodes as far as the buffered bytes allow. Each turn of the loop checks for the scan's end,
// passes a restart marker if one is due, and then tries one MCU. Leaving the loop with break means
// waiting for bytes; a return follows a break or the scan's end.
void ScanDecoder::DecodeAvailable() {
    if (skim_) {
        if (break_ == ScanBreak::none && mode_ == Mode::scan)
            SkimToMarker();
        return;
    }
    // State at the start of the MCU being decoded, to go back to when the
    // bytes run out inside it.
    struct Saved {
        size_t pos;
        uint64_t acc;
        int accBits;
        std::array<int32_t, 4> dc;
        uint32_t eobRun, restartsLeft;
        uint8_t nextRestart;
        ScanTotals totals;
    };
    while (break_ == ScanBreak::none && mode_ == Mode::scan) {
        // Zero bits supplied past the end of the bytes are not kept from one
        // MCU to the next: the next MCU reads the real bytes when they come.
        if (padBits_ > 0) {
            // The supplied zeros are the lowest bits of acc_, so a shift removes them. None has
            // been used at this point: an MCU that used one was rolled back or broke the image.
            acc_ >>= padBits_;
            accBits_ -= padBits_;
            padBits_ = 0;
        }
        const int realBits = accBits_;
        if (mcu_ == mcusInScan_) {
            // The scan's last block is decoded: what is left of the byte is
            // padding and a marker must follow.
            if (realBits >= 8) {
                SetBreak(ScanBreak::pastLastBlock, NextBitOffset(true));
                return;
            }
            size_t at = pos_;
            while (at < buf_.size() && buf_[at] == 0xFF && at + 1 < buf_.size() && buf_[at + 1] == 0xFF)
                ++at;
            if (at + 1 >= buf_.size())
                break;  // wait for the marker
            if (buf_[at] != 0xFF || buf_[at + 1] == 0x00) {
                SetBreak(ScanBreak::pastLastBlock, bufStart_ + int64_t(at));
                return;
            }
            if (IsRestart(buf_[at + 1])) {
                // A restart marker after the last interval is tolerated when
                // it is the one due.
                if (restartInterval_ == 0 || buf_[at + 1] != 0xD0 + nextRestart_) {
                    SetBreak(ScanBreak::restartOutOfSequence, bufStart_ + int64_t(at));
                    return;
                }
                pos_ = at + 2;
                acc_ = 0;
                accBits_ = padBits_ = 0;
                nextRestart_ = uint8_t((nextRestart_ + 1) & 7);
                continue;
            }
            // An end-of-band run still open here reaches past the last block. It does not break
            // the image, but the image no longer counts as refined in order.
            refinedInOrder_ = refinedInOrder_ && eobRun_ == 0;
            EndScan(at);
            return;
        }
        // The interval's MCUs are done, so the marker due must come next, after at most 7 bits of
        // padding. More data or a wrong number is a restart out of sequence; another kind of
        // marker means the scan ended early.
        if (restartInterval_ != 0 && restartsLeft_ == 0) {
            if (realBits >= 8) {
                SetBreak(ScanBreak::restartOutOfSequence, NextBitOffset(true));
                return;
            }
            size_t at = pos_;
            while (at + 1 < buf_.size() && buf_[at] == 0xFF && buf_[at + 1] == 0xFF)
                ++at;
            if (at + 1 >= buf_.size())
                break;
            if (buf_[at] != 0xFF || buf_[at + 1] == 0x00) {
                SetBreak(ScanBreak::restartOutOfSequence, bufStart_ + int64_t(at));
                return;
            }
            if (!IsRestart(buf_[at + 1])) {
                SetBreak(ScanBreak::endedEarly, bufStart_ + int64_t(at));
                return;
            }
            if (buf_[at + 1] != 0xD0 + nextRestart_) {
                SetBreak(ScanBreak::restartOutOfSequence, bufStart_ + int64_t(at));
                return;
            }
            pos_ = at + 2;
            acc_ = 0;
            accBits_ = padBits_ = 0;
            atMarker_ = false;
            // After a restart marker the DC predictors begin at 0 again and no end-of-band run
            // carries over, as the encoder does on its side.
            dc_.fill(0);
            refinedInOrder_ = refinedInOrder_ && eobRun_ == 0;
            eobRun_ = 0;
            nextRestart_ = uint8_t((nextRestart_ + 1) & 7);
            restartsLeft_ = restartInterval_;
        }
        // FillSlow overwrites the ring as it loads, so the ring is saved along with the rest.
        const auto byteAtBefore = byteAt_;
        const uint64_t loadsBefore = loads_;
        const Saved saved{pos_,      acc_,      accBits_,   dc_,        eobRun_, restartsLeft_,
                          nextRestart_, totals_};
        // Where this MCU starts, for the checkpoints: the last start at or
        // before a cluster boundary is kept once an MCU starts past it.
        if (clusterSize_ > 0) {
            // Boundaries are counted in the input, image offsets from the image's first byte. With
            // a boundary at 8192 and clusters of 4096, MCUs that begin with the input read up to
            // 8100, 8190 and 8205 lead to the one at 8190 being kept, and the boundary moves to
            // 12288.
            const int64_t inputAt = imageStart_ + bufStart_ + int64_t(pos_);
            if (inputAt > nextBoundary_) {
                if (havePending_)
                    checkpoints_.push_back(pending_);
                while (nextBoundary_ < inputAt)
                    nextBoundary_ += clusterSize_;
            }
            // This is the next byte to be read, not the one the MCU's first bit lies in. Bits
            // already loaded but not used are kept beside it, and Resume needs both.
            pending_.imageOffset = bufStart_ + int64_t(pos_);
            pending_.bits = accBits_ == 0 ? 0 : (acc_ & ((uint64_t(1) << accBits_) - 1));
            pending_.bitCount = accBits_;
            pending_.mcu = mcu_;
            pending_.restartsLeft = restartsLeft_;
            pending_.nextRestart = nextRestart_;
            pending_.dc = dc_;
            pending_.scan = scanCount_ - 1;
            pending_.eobRun = eobRun_;
            // The length of the log of mask changes at this moment; Resume undoes whatever was
            // logged after it.
            pending_.maskChanges = maskChanges_.size();
            pending_.totals = totals_;
            // With 13 bits held, 2 bytes still have unused bits. Their distances back from
            // imageOffset are kept, newest first and capped at 255 to fit a byte, so that Resume
            // can refill the ring.
            pending_.heldBytes = uint8_t(std::min<uint64_t>(loads_, uint64_t(accBits_ + 7) / 8));
            for (uint32_t i = 0; i < pending_.heldBytes; ++i)
                pending_.heldBytesBack[i] = uint8_t(
                    std::min<int64_t>(255, pending_.imageOffset - byteAt_[(loads_ - 1 - i) % byteAt_.size()]));
            havePending_ = true;
        }
        // The MCU's column and row, counted on from the last one where
        // MCUs follow one another.
        if (mcu_ != placeMcu_) {
            if (placeMcu_ != kNoPlace && mcu_ == placeMcu_ + 1) {
                if (++placeX_ == scanWide_) {
                    placeX_ = 0;
                    ++placeY_;
                }
            } else {
                placeX_ = mcu_ % scanWide_;
                placeY_ = mcu_ / scanWide_;
            }
            placeMcu_ = mcu_;
        }
        // An AC scan of a progressive image holds one block an MCU; its mask
        // of nonzero coefficients goes back with the rest.
        uint64_t* mask = nullptr;
        uint64_t maskBefore = 0;
        uint32_t maskBlock = 0;
        if (progressive_ && ss_ > 0) {
            const Component& k = comps_[size_t(parts_[0].comp)];
            maskBlock = k.maskStart + placeY_ * k.blocksWide + placeX_;
            mask = &nonzero_.bits[maskBlock];
            maskBefore = *mask;
        }
        const bool decoded = DecodeMcu(placeX_, placeY_);
        // Supplied zeros lie behind the real bits, so fewer bits left than were supplied means
        // some were used: 5 real and 8 zero bits, less 6 taken, leave 7. A failed decode with
        // zeros in the buffer is not trusted either, since they may have caused it.
        const bool overrun = padBits_ > accBits_ || (padBits_ > 0 && !decoded);
        if (overrun && !atMarker_) {
            // The bytes ran out inside this MCU: wait for more.
            break_ = ScanBreak::none;
            breakOffset_ = -1;
            mode_ = Mode::scan;
            pos_ = saved.pos;
            acc_ = saved.acc;
            accBits_ = saved.accBits;
            padBits_ = 0;
            dc_ = saved.dc;
            eobRun_ = saved.eobRun;
            restartsLeft_ = saved.restartsLeft;
            nextRestart_ = saved.nextRestart;
            totals_ = saved.totals;
            byteAt_ = byteAtBefore;
            loads_ = loadsBefore;
            if (mask)
                *mask = maskBefore;
            break;
        }
        // Noted only now that the MCU is certain to stand. The former mask is logged just when
        // checkpoints are kept, as Resume alone reads the log.
        if (mask && *mask != maskBefore) {
            nonzero_.Wrote(maskBlock, scanCount_);
            if (clusterSize_ > 0)
                maskChanges_.push_back({maskBlock, maskBefore});
        }
        if (padBits_ > accBits_ || (padBits_ > 0 && !decoded)) {
            // A marker came inside this MCU.
            const int64_t markerAt = bufStart_ + int64_t(pos_);
            const bool restart = pos_ + 1 < buf_.size() && IsRestart(buf_[pos_ + 1]);
            // DecodeBlock may have set a break of its own; the marker is the real cause, and
            // SetBreak would ignore it while the other stands.
            break_ = ScanBreak::none;
            SetBreak(restart ? ScanBreak::restartOutOfSequence : ScanBreak::endedEarly, markerAt);
            return;
        }
        if (!decoded) {
            // The error's place: the byte holding the bits being read.
            const int64_t at = NextBitOffset();
            const ScanBreak why = break_;
            break_ = ScanBreak::none;
            SetBreak(why, at);
            return;
        }
        ++mcu_;
        if (restartInterval_ != 0)
            --restartsLeft_;
        if (progressive_ && ah_ == 0 && ss_ > 0 && eobRun_ > 0) {
            // The rest of an end-of-band run in a first AC scan: blocks that
            // take no bits and change no mask, passed over at once (up to the
            // scan's end or the next restart marker).
            uint32_t skip = std::min(eobRun_, mcusInScan_ - mcu_);
            if (restartInterval_ != 0)
                skip = std::min(skip, restartsLeft_);
            mcu_ += skip;
            eobRun_ -= skip;
            if (restartInterval_ != 0)
                restartsLeft_ -= skip;
        }
        // A scored scan carries DC values, so the skip above does not apply to it and mcu_ stops
        // at the end of each row.
        if (scoring_ && mcu_ % scanWide_ == 0)
            RowDone();
    }
    // Keep the bytes from the current MCU on only.
    if (mode_ == Mode::scan && pos_ > 0) {
        buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(pos_));
        bufStart_ += int64_t(pos_);
        pos_ = 0;
    }
}

// markerPos is the index in buf_ of the marker's 0xFF. The bytes from there on go to spill_, and
// offset_ moves back to match, because Feed hands them to FeedMarkers, which counts them again.
void ScanDecoder::EndScan(size_t markerPos) {
    spill_.assign(buf_.begin() + std::ptrdiff_t(markerPos), buf_.end());
    offset_ = bufStart_ + int64_t(markerPos);
    buf_.clear();
    pos_ = 0;
    scoring_ = false;
    scanOpen_ = false;
    mode_ = Mode::marker;
    marker_ = 0;
}

// Counts n bytes of a segment as read without seeing them. A count of BytesUnread() or more is
// ignored as a whole, not cut down.
void ScanDecoder::Pass(uint64_t n) {
    if (n == 0 || n >= BytesUnread())
        return;
    segmentLeft_ -= uint32_t(n);
    offset_ += int64_t(n);
}

// Looks ahead in the next bytes without changing the decoder. True means that the image must break
// in this scan; false means only that it cannot be told from here. Only sequential scans are
// judged, where each block takes at least two codes.
bool ScanDecoder::SureToBreak(const uint8_t* data, size_t n) const {
    if (break_ != ScanBreak::none || mode_ != Mode::scan || progressive_ || mcu_ >= mcusInScan_ || parts_.empty())
        return false;
    if (pos_ < buf_.size() && buf_.back() == 0xFF)
        return false;  // the byte after it decides what it is
    // The first marker: a run of 0xFF followed by anything but a stuffed
    // zero. A restart marker decides at once: with no restart interval, or
    // of another number than the one due next, it breaks the image wherever
    // it stands; the one due is left to the decoder. Fill bytes (0xFF 0xFF)
    // are allowed before a restart marker only, so they are looked past.
    const uint8_t* at = data;
    const uint8_t* end = data + n;
    for (;;) {
        at = static_cast<const uint8_t*>(std::memchr(at, 0xFF, size_t(end - at)));
        if (at == nullptr)
            return false;
        const uint8_t* after = at;
        while (after < end && *after == 0xFF)
            ++after;
        if (after == end)
            return false;  // the byte after the run decides
        // A stuffed zero after a single 0xFF is data, and the search goes on. After a longer run
        // the case is left to the decoder.
        if (*after == 0x00) {
            if (after - at > 1)
                return false;
            at = after + 1;
            continue;
        }
        if (IsRestart(*after))
            return restartInterval_ == 0 || *after != 0xD0 + nextRestart_;
        break;
    }
    // Every bit there is before the marker, those already taken in and the
    // markers' own bytes counted too.
    const uint64_t bitsBefore = uint64_t(accBits_) + 8 * uint64_t(buf_.size() - pos_) + 8 * uint64_t(at - data);
    // A block needs at least one bit for its DC code and one for its AC codes. With 100 MCUs of 6
    // blocks left that makes 1200 bits, so a marker with only 900 bits before it comes too soon.
    // Bits counted too many can only turn the answer to false.
    return bitsBefore < uint64_t(mcusInScan_ - mcu_) * BlocksInMcu() * 2;
}

// Components sampled 2 by 2, 1 by 1 and 1 by 1 give 4 + 1 + 1 = 6 blocks.
uint64_t ScanDecoder::BlocksInMcu() const {
    if (parts_.size() == 1)
        return 1;  // a scan of one component takes its blocks one at a time
    uint64_t blocks = 0;
    for (const ScanPart& part : parts_)
        blocks += uint64_t(comps_[size_t(part.comp)].h) * comps_[size_t(part.comp)].v;
    return blocks;
}

// A lower bound on the bits a progressive scan must still receive beyond those held. A DC scan
// takes at least one bit a block, and an AC refinement one correction bit for each coefficient
// already nonzero. A first AC scan gets 0, as an end-of-band run can cover many blocks without
// bits. 0 also stands for cases where nothing can be said.
uint64_t ScanDecoder::LeastBitsToScanEnd() const {
    if (break_ != ScanBreak::none || mode_ != Mode::scan || !progressive_ || skim_ || mcu_ >= mcusInScan_ ||
        parts_.empty() || (ss_ > 0 && ah_ == 0))
        return 0;
    uint64_t least = 0;
    if (ss_ == 0) {
        least = uint64_t(mcusInScan_ - mcu_) * BlocksInMcu();
    } else {
        // An AC scan holds one component, a block an MCU, in rows of
        // scanWide_ blocks.
        const Component& k = comps_[size_t(parts_[0].comp)];
        // Bits ss_ to se_ of a mask: 1 to 5 give 0x3E.
        const uint64_t band = (~uint64_t(0) >> (63 - se_)) & (~uint64_t(0) << ss_);
        // The first row starts at the current block, later ones at column 0. Rows lie blocksWide
        // masks apart although the scan visits only scanWide_ of them.
        for (uint32_t y = mcu_ / scanWide_, x = mcu_ % scanWide_, m = mcu_; m < mcusInScan_; ++y, x = 0)
            for (const uint64_t* mask = nonzero_.bits.data() + k.maskStart + uint64_t(y) * k.blocksWide + x;
                 x < scanWide_ && m < mcusInScan_; ++x, ++m, ++mask)
                least += uint64_t(__builtin_popcountll(*mask & band));
    }
    // Unread bytes are counted whole, stuffed zeros included, so the result can be too low but not
    // too high. A least of 500 with 13 bits and 10 bytes held leaves 500 - 93 = 407.
    const uint64_t held = uint64_t(std::max(0, accBits_ - padBits_)) + 8 * uint64_t(buf_.size() - pos_);
    return least > held ? least - held : 0;
}

// Puts the decoder back to a checkpoint; the caller must then feed the image's bytes from
// point.imageOffset on. In a progressive image this works only within the scan still open, as
// earlier scans' masks and headers are gone. When it returns false nothing has been changed.
bool ScanDecoder::Resume(const ScanCheckpoint& point) {
    if (progressive_) {
        // The scan's header and tables are those in force now, and its masks
        // are put back as they were at the point.
        if (!scanOpen_ || point.scan != scanCount_ - 1 || point.maskChanges > maskChanges_.size())
            return false;
        // Takes the log back to its length at the point, restoring each block's former mask,
        // newest change first.
        while (maskChanges_.size() > point.maskChanges) {
            nonzero_.bits[maskChanges_.back().block] = maskChanges_.back().before;
            maskChanges_.pop_back();
        }
    }
    break_ = ScanBreak::none;
    breakOffset_ = -1;
    ended_ = false;
    endOffset_ = -1;
    mode_ = Mode::scan;
    buf_.clear();
    bufStart_ = point.imageOffset;
    offset_ = point.imageOffset;
    pos_ = 0;
    acc_ = point.bits;
    accBits_ = point.bitCount;
    padBits_ = 0;
    // loads_ restarts at the number of bytes held, and the ring is refilled with their offsets, so
    // a break soon after the point still gets its right place.
    loads_ = point.heldBytes;
    for (uint32_t i = 0; i < point.heldBytes; ++i)
        byteAt_[(loads_ - 1 - i) % byteAt_.size()] = point.imageOffset - point.heldBytesBack[i];
    atMarker_ = false;
    mcu_ = point.mcu;
    restartsLeft_ = point.restartsLeft;
    nextRestart_ = point.nextRestart;
    dc_ = point.dc;
    totals_ = point.totals;
    eobRun_ = point.eobRun;
    // mcu_ has jumped, so its column and row must be worked out afresh.
    placeMcu_ = kNoPlace;
    // Later checkpoints belong to bytes that will be read again and are dropped; the point itself
    // stays.
    while (!checkpoints_.empty() && checkpoints_.back().imageOffset > point.imageOffset)
        checkpoints_.pop_back();
    // The first boundary after the point: from input byte 9000 with clusters of 4096 it is 12288.
    if (clusterSize_ > 0)
        nextBoundary_ = ((imageStart_ + point.imageOffset) / clusterSize_ + 1) * int64_t(clusterSize_);
    return true;
}

// True if the scans seen coded each coefficient down to bit 0 in the right order. A coefficient
// not coded at all has a lowBit below 0 and also makes this false. A sequential image has no
// refinements to wait for.
bool ScanDecoder::FullyRefined() const {
    if (!progressive_)
        return true;
    if (!refinedInOrder_)
        return false;
    for (const Component& c : comps_)
        for (const int8_t low : c.lowBit)
            if (low != 0)
                return false;
    return true;
}

// Makes this decoder equal to base while copying back only the masks written since. This holds
// only if it was a copy of base before those writes; masks changed without being listed in written
// would stay wrong. If the mask arrays differ in size, all is copied.
void ScanDecoder::RetryFrom(const ScanDecoder& base) {
    if (nonzero_.bits.size() != base.nonzero_.bits.size()) {
        *this = base;
        return;
    }
    std::vector<BlockMasks::Stretch> written;
    // Taken out before the assignment below, which replaces this decoder's members. keepBits is
    // set first as well, so that the masks are left to the loop.
    written.swap(nonzero_.written);
    nonzero_.keepBits = true;
    *this = base;
    // Both ends of a stretch are included: from 10 to 12 copies three masks.
    for (const BlockMasks::Stretch& w : written)
        std::copy(base.nonzero_.bits.begin() + std::ptrdiff_t(w.from), base.nonzero_.bits.begin() + std::ptrdiff_t(w.to) + 1,
                  nonzero_.bits.begin() + std::ptrdiff_t(w.from));
}

}  // namespace salvora
