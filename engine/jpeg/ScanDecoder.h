#pragma once
// Decoding a JPEG's entropy-coded data far enough to tell where it stops
// being this image: Huffman codes, coefficient counts, restart markers and
// the frame's block count, without any inverse DCT. Fed the image's bytes in
// order as the walk takes them (markers, segments and scans alike), in
// pieces of any size; it never allocates per block.
//
// What it finds: the first point where the bytes cannot continue the image
// (a code no table holds, a block of more than 64 coefficients, a restart
// marker out of sequence, a marker that cannot stand there, a scan that runs
// past the frame's last block or stops before it), how far the image decoded
// before it (blocks, MCUs, the image offset of the last whole MCU), and, for
// the first scan that holds the luminance, running sums of how far each
// block's DC value (its mean brightness) lies from the block above it, so
// that content that stops continuing the picture can be seen too: another
// photo's data, text and zeros decode without error for a long way.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace salvora {

/// Why the decoder stopped taking the bytes as this image.
enum class ScanBreak {
    none,              ///< everything so far continues the image
    badCode,           ///< a Huffman code no table holds, or a table used before it was given
    tooManyCoefficients,  ///< a block's run went past its 64th coefficient
    badValue,          ///< a coefficient of a size no 8- or 12-bit image has
    restartOutOfSequence, ///< a restart marker of the wrong number, or none where one was due
    misplacedMarker,   ///< a marker that cannot stand where it stands
    pastLastBlock,     ///< data after the frame's last block in a scan
    endedEarly,        ///< a scan stopped before the frame's last block
    badSegment,        ///< a frame, table or scan header that does not hold together
    unsupported,       ///< arithmetic, lossless or hierarchical coding, or no height: not judged
};

const char* ScanBreakText(ScanBreak why);

/// Running sums over the luminance blocks of the scored scan: how far each
/// block's DC value lies from the one above it, and how many blocks were
/// coded to their last coefficient. Differences of two of these score the
/// blocks between them (a cluster, the blocks after a seam).
struct ScanTotals {
    double jumpSum = 0;
    uint64_t jumps = 0;
    uint64_t fullBlocks = 0;
    uint64_t lumaBlocks = 0;

    ScanTotals Since(const ScanTotals& earlier) const {
        return {jumpSum - earlier.jumpSum, jumps - earlier.jumps, fullBlocks - earlier.fullBlocks,
                lumaBlocks - earlier.lumaBlocks};
    }
    double MeanJump() const { return jumps ? jumpSum / double(jumps) : 0.0; }
    double FullShare() const { return lumaBlocks ? double(fullBlocks) / double(lumaBlocks) : 0.0; }
};

/// A place in the entropy-coded data from which decoding can go on: the
/// state at the start of one MCU of a scan. In a progressive scan of one
/// component the MCU is one block of it, and the run of blocks left with no
/// more coefficients (the end-of-band run) goes on from here too.
struct ScanCheckpoint {
    int64_t imageOffset = 0;   ///< image offset of the first byte not yet in the bit buffer
    uint64_t bits = 0;         ///< bits taken from earlier bytes, not yet used (high bits first)
    int bitCount = 0;
    uint32_t mcu = 0;          ///< MCUs of the scan decoded before this point
    uint32_t restartsLeft = 0; ///< MCUs before the next restart marker is due
    uint8_t nextRestart = 0;   ///< the number (0 to 7) of that marker
    std::array<int32_t, 4> dc{};  ///< DC predictions per scan component
    int scan = 0;              ///< which scan of the image (0: the first)
    uint32_t eobRun = 0;       ///< progressive: blocks still in the end-of-band run
    size_t maskChanges = 0;    ///< progressive: the scan's changes of nonzero masks before this point
    ScanTotals totals;         ///< the content sums up to this point
    /// How far before imageOffset lie the bytes the unused bits came from,
    /// the latest first: where a break among those bits is placed.
    std::array<uint8_t, 8> heldBytesBack{};
    uint8_t heldBytes = 0;
};

class ScanDecoder {
public:
    /// clusterSize > 0: keep a checkpoint at the last MCU start before each
    /// multiple of clusterSize in the input (imageStart: the input offset of
    /// the image's first byte). progressiveClusterSize > 0: in a progressive
    /// image, checkpoints at multiples of it instead (a progressive scan holds
    /// a few bits a block: its content is judged in shorter stretches).
    explicit ScanDecoder(uint32_t clusterSize = 0, int64_t imageStart = 0, uint32_t progressiveClusterSize = 0);

    /// The distance between checkpoints this decoder keeps (0: none).
    uint32_t CheckpointStep() const { return clusterSize_; }

    /// Takes the next bytes of the image. Once a break is found, further
    /// bytes are ignored.
    void Feed(const uint8_t* data, size_t n);

    /// The image's bytes are all fed: a scan or image left open ends early.
    void Finish();

    ScanBreak Break() const { return break_; }
    /// Image offset at which the break was seen (the byte that could not
    /// continue the image, or the marker that stood wrong).
    int64_t BreakOffset() const { return breakOffset_; }
    /// The image ended properly: end-of-image after every scan ended at its
    /// last block.
    bool Ended() const { return ended_; }
    /// Image offset just past the end-of-image marker, once Ended().
    int64_t EndOffset() const { return endOffset_; }
    /// Image offset of the next byte Feed takes.
    int64_t FedOffset() const { return offset_; }
    /// The content sums so far (ScanTotals).
    const ScanTotals& Totals() const { return totals_; }

    /// Whole MCUs decoded in the current (or last) scan.
    uint32_t McusDecoded() const { return mcu_; }
    uint32_t McusInScan() const { return mcusInScan_; }
    int ScansSeen() const { return scanCount_; }
    uint32_t FrameWidth() const { return width_; }
    uint32_t FrameHeight() const { return height_; }

    /// Checkpoints kept so far, in order.
    const std::vector<ScanCheckpoint>& Checkpoints() const { return checkpoints_; }

    /// Drops the checkpoints kept so far (a copy that is to try one
    /// continuation needs none).
    void ForgetHistory() {
        checkpoints_.clear();
        havePending_ = false;
    }
    bool Progressive() const { return progressive_; }
    /// Every coefficient of every component was coded down to its last bit,
    /// each scan refining the bit the scan before it left, and no run of
    /// blocks with no more coefficients (an end-of-band run) ran on past its
    /// scan's last block or restart interval (always so in a sequential
    /// image). Encoders write them so; bytes that are not the image's own
    /// may still end a progressive image without them, as it may end after
    /// any scan and an end-of-band run may cover any number of blocks.
    bool FullyRefined() const;
    /// No scan so far coded a bit its band was not at, nor did an end-of-band
    /// run overrun: FullyRefined() may still come (always so in a sequential
    /// image).
    bool RefinedInOrder() const { return !progressive_ || refinedInOrder_; }
    /// Blocks whose masks of nonzero coefficients a progressive image keeps.
    uint64_t MaskedBlocks() const { return nonzero_.bits.size(); }
    /// The scan being decoded is the one whose luminance DC values are
    /// scored (Totals() grows with its blocks).
    bool Scoring() const { return mode_ == Mode::scan && scoring_; }

    /// True when feeding these bytes next is sure to break the image: in a
    /// sequential scan, the first marker is a restart marker that is not the
    /// one due (or where there are no restarts), or another marker (the end
    /// of the image among them) that comes before the scan's remaining MCUs
    /// could have been coded, even at two bits a block, the shortest there
    /// is. Found at the speed of a byte search; false whenever that cannot
    /// be told.
    bool SureToBreak(const uint8_t* data, size_t n) const;

    /// The fewest bits of entropy-coded data the rest of the scan being
    /// decoded takes, the bits it holds already included: in a progressive
    /// image, one a block in a DC scan (a code, or a refinement's bit), and
    /// in an AC refinement one for every coefficient of the band already
    /// nonzero in every block left (its correction bit). No MCU is ever
    /// decoded from the zero bits supplied at a marker, so the scan can only
    /// end at a marker after at least this many bits. 0 when it cannot be
    /// told (a first AC scan, whose end-of-band runs take a few bits for any
    /// number of blocks; a sequential image; a skimmed scan).
    uint64_t LeastBitsToScanEnd() const;

    /// The next bytes it takes are a scan's entropy-coded data, which it
    /// decodes: every byte there is judged. Not so in the segments before
    /// and between the scans, whose bytes (a comment's, EXIF's, a table's)
    /// may be anything.
    bool InScan() const { return mode_ == Mode::scan && break_ == ScanBreak::none; }

    /// Bytes the decoder takes next without looking at them: the rest of a
    /// segment it passes over (an APPn or comment segment); 0 otherwise.
    uint64_t BytesUnread() const { return mode_ == Mode::skip && break_ == ScanBreak::none ? segmentLeft_ : 0; }
    /// Takes n such bytes without them (n below BytesUnread()).
    void Pass(uint64_t n);

    /// Goes back to a checkpoint: the decoder is as it was there, with no
    /// break, ready to be fed the bytes from the checkpoint's image offset.
    /// A checkpoint of a progressive image is gone back to only while the
    /// decoder has not left its scan (the masks of nonzero coefficients it
    /// changed since are put back); false, and nothing changed, otherwise.
    bool Resume(const ScanCheckpoint& point);

    /// The scan being decoded is taken to end at the next marker fed (its
    /// blocks all there, whatever bytes they would have taken); the bytes fed
    /// next are those from that marker on. Later scans are decoded as ever,
    /// but for the refinements of the coefficients that scan coded (which
    /// read what it left nonzero): their entropy-coded data is passed over
    /// to its marker too. Headers, tables and the end marker are read as
    /// ever. Whatever bytes decoding would end the image with, skimmed so
    /// they end it too: an image that does not end FullyRefined() skimmed
    /// cannot end from here at all.
    void Skim();

    /// Keeps a copy of itself as it stands where each scan's entropy-coded
    /// data begins (ScanStart): decoding the image to a place in its latest
    /// scan can then start there, not at the header.
    void KeepScanStarts() { keepScanStarts_ = true; }
    /// That copy for the latest scan begun (nullptr before one, or without
    /// KeepScanStarts): it keeps no checkpoints, as one made with a cluster
    /// size of 0, and its FedOffset() is where the scan's data begins.
    const ScanDecoder* ScanStart() const { return scanStart_.get(); }

    /// Becomes base again: this decoder is a copy of base (or was made equal
    /// to it by this call), and base has not been fed since. Only the masks
    /// of nonzero coefficients this one changed since are copied back, so a
    /// progressive image's continuations are tried one after another
    /// without copying all its masks each time.
    void RetryFrom(const ScanDecoder& base);

private:
    struct Huffman {
        bool present = false;
        std::array<uint16_t, 1 << 9> fast{};  // (length << 8 | value), 0: longer code
        std::array<int32_t, 18> maxCode{};
        std::array<int32_t, 17> valPtr{};
        std::array<uint16_t, 17> minCode{};
        std::array<uint8_t, 256> values{};
    };
    struct Component {
        uint8_t id = 0, h = 1, v = 1;
        uint32_t blocksWide = 0, blocksHigh = 0;  // of the component over the padded frame
        uint32_t maskStart = 0;                   // first block's index in nonzero_
        // Progressive: the lowest bit each coefficient has been coded to so
        // far (-1: not coded yet).
        std::array<int8_t, 64> lowBit = MakeUncoded();
        static std::array<int8_t, 64> MakeUncoded() {
            std::array<int8_t, 64> a{};
            a.fill(-1);
            return a;
        }
    };
    struct ScanPart {
        int comp = 0;
        int dcTable = 0, acTable = 0;
    };
    // Progressive: coefficients already nonzero, one mask per block, and the
    // stretches of blocks whose masks changed since this copy was made (one
    // per scan, in the order written).
    struct BlockMasks {
        struct Stretch {
            uint32_t from = 0, to = 0;  // [from, to]
            int scan = 0;
        };
        std::vector<uint64_t> bits;
        std::vector<Stretch> written;
        bool keepBits = false;  // the next copy assignment leaves bits alone (RetryFrom)

        BlockMasks() = default;
        BlockMasks(const BlockMasks& other) : bits(other.bits) {}
        BlockMasks(BlockMasks&&) = default;
        BlockMasks& operator=(BlockMasks&&) = default;
        BlockMasks& operator=(const BlockMasks& other) {
            if (this != &other && !keepBits)
                bits = other.bits;
            keepBits = false;
            written.clear();
            return *this;
        }
        void Wrote(uint32_t block, int scan) {
            if (!written.empty() && written.back().scan == scan && block >= written.back().from) {
                written.back().to = std::max(written.back().to, block);
                return;
            }
            written.push_back({block, block, scan});
        }
    };
    // A mask as it was before the scan being decoded changed it.
    struct MaskChange {
        uint32_t block = 0;
        uint64_t before = 0;
    };

    size_t FeedMarkers(const uint8_t* data, size_t n);
    // A segment's last byte was taken: true when the bytes after it are no
    // longer markers (a scan begins, the image ended or broke).
    bool SegmentDone();
    void Segment(uint8_t marker);
    bool Frame();
    bool Tables();
    bool StartScan();
    void FeedScan(const uint8_t* data, size_t n);
    void DecodeAvailable();
    // Skimming: the scan ends at the first marker in buf_ (a run of 0xFF
    // before anything but a stuffed zero or a restart marker).
    void SkimToMarker();
    // No entropy-coded bytes or bits held: the next byte fed is the first.
    void EmptyBits();
    // mx, my: the MCU's column and row in the scan.
    bool DecodeMcu(uint32_t mx, uint32_t my);
    // The blocks of one MCU of the scan open now.
    uint64_t BlocksInMcu() const;
    // row: the block's row of the component; rowInMcu of rowsInMcu: its
    // place among the component's rows in one MCU.
    bool DecodeBlock(const ScanPart& part, uint32_t blockIndex, bool lumaScored, uint32_t column, uint32_t row,
                     uint32_t rowInMcu, uint32_t rowsInMcu);
    void EndScan(size_t markerPos);
    void SetBreak(ScanBreak why, int64_t offset);
    void RowDone();  // the next row's blocks are compared with this one's

    // Bit reading over buf_ from pos_.
    bool Fill(int need) { return accBits_ >= need || FillSlow(need); }
    bool FillSlow(int need);
    int Bits(int n);
    // A code of up to 9 bits is looked up at once; longer ones are
    // searched length by length.
    int Decode(const Huffman& table) {
        Fill(16);
        const uint16_t fast = table.fast[uint32_t(acc_ >> (accBits_ - 9)) & 0x1FF];
        if (fast != 0) {
            accBits_ -= fast >> 8;
            return fast & 0xFF;
        }
        return DecodeLong(table);
    }
    int DecodeLong(const Huffman& table);
    int64_t NextBitOffset(bool wholeBytes = false) const;

    uint32_t clusterSize_;
    int64_t imageStart_;
    uint32_t progressiveClusterSize_;

    ScanBreak break_ = ScanBreak::none;
    int64_t breakOffset_ = -1;
    bool ended_ = false;
    int64_t endOffset_ = -1;
    ScanTotals totals_;

    // Marker and segment state.
    enum class Mode { start, marker, length, segment, skip, scan, done } mode_ = Mode::start;
    int64_t offset_ = 0;  // image offset of the next byte fed
    uint8_t marker_ = 0;
    int lengthBytes_ = 0;
    uint32_t segmentLeft_ = 0;
    std::vector<uint8_t> segment_;
    int64_t segmentStart_ = 0;

    // Frame.
    bool frameSeen_ = false, progressive_ = false;
    int precision_ = 8;
    uint32_t width_ = 0, height_ = 0;
    uint32_t mcusWide_ = 0, mcusHigh_ = 0;
    int hMax_ = 1, vMax_ = 1;
    std::vector<Component> comps_;
    BlockMasks nonzero_;
    // The current scan's mask changes, kept while checkpoints are kept.
    std::vector<MaskChange> maskChanges_;
    struct TableSet {
        std::array<Huffman, 4> dc{}, ac{};
    };
    std::shared_ptr<TableSet> tables_;  // shared by copies until one changes a table
    uint32_t restartInterval_ = 0;

    // Scan.
    std::vector<ScanPart> parts_;
    int ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
    bool refinedInOrder_ = true;  // no scan coded a bit its band was not at, no end-of-band run overran
    uint32_t mcusInScan_ = 0, mcu_ = 0;
    uint32_t scanWide_ = 0;  // MCUs per row of this scan
    // The column and row of MCU placeMcu_ (kNoPlace: none known).
    static constexpr uint32_t kNoPlace = UINT32_MAX;
    uint32_t placeMcu_ = kNoPlace, placeX_ = 0, placeY_ = 0;
    uint32_t restartsLeft_ = 0;
    uint8_t nextRestart_ = 0;
    uint32_t eobRun_ = 0;
    std::array<int32_t, 4> dc_{};
    int scanCount_ = 0;
    bool scanOpen_ = false; // the current scan has not ended
    bool scoring_ = false;  // this scan's DC values are scored
    bool skim_ = false;      // this scan's entropy-coded data is passed over (Skim)
    bool skimming_ = false;  // Skim was called: later scans decide skim_ for themselves
    std::array<bool, 4> masksUnknown_{};  // components whose masks a skimmed scan left unknown

    // Entropy data not yet decoded, from the current MCU's first byte on.
    std::vector<uint8_t> buf_;
    int64_t bufStart_ = 0;  // image offset of buf_[0]
    size_t pos_ = 0;
    uint64_t acc_ = 0;
    int accBits_ = 0;
    int padBits_ = 0;       // zero bits supplied past a marker or the end of buf_
    bool atMarker_ = false; // the bits stopped at a marker (not at the end of buf_)
    std::array<int64_t, 8> byteAt_{};  // image offsets of the last bytes taken into acc_
    uint64_t loads_ = 0;
    int64_t nextBoundary_ = 0;
    std::vector<ScanCheckpoint> checkpoints_;
    ScanCheckpoint pending_;  // the latest MCU start, kept once an MCU starts past a boundary
    bool havePending_ = false;
    std::vector<uint8_t> spill_;  // bytes after a scan's end, read again as markers

    bool keepScanStarts_ = false;
    std::shared_ptr<const ScanDecoder> scanStart_;
    void KeepScanStart();

    // Content score of the scored scan.
    std::vector<int32_t> dcAbove_, dcRow_;
    bool scored_ = false;  // a scan has been scored
};

}  // namespace salvora
