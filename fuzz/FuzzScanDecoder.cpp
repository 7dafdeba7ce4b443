// The entropy-data decoder over arbitrary bytes: fed whole and fed in pieces
// of sizes the input chooses, it must come to the same verdict at the same
// place, never break later than it was sure to, and never read or write
// outside its buffers. A copy that tries other bytes and is made its base
// again, a progressive decoder gone back to a checkpoint of its scan, one
// that keeps no checkpoints (fed in pieces too), and the copy kept where the
// latest scan's data begins, fed on from there, end the same way as decoding
// it whole (refined as fully, too); skimmed from where its scan ends, an
// image that decodes to its end ends too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <algorithm>

#include "ScanDecoder.h"

using salvora::ScanDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the piece size and the cluster size.
    const size_t piece = size_t(data[0] % 61) + 1;
    const uint32_t cluster = 512u << (data[0] % 4);
    ++data;
    --size;
    ScanDecoder whole(cluster, 0);
    whole.Feed(data, size);
    whole.Finish();
    ScanDecoder pieces(cluster, 0);
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        // A piece the decoder is sure will break it does break it.
        const bool sure = pieces.SureToBreak(data + at, n);
        pieces.Feed(data + at, n);
        if (sure && pieces.Break() == salvora::ScanBreak::none) {
            fprintf(stderr, "sure to break on the %zu bytes at %zu, but decodes\n", n, at);
            abort();
        }
    }
    pieces.Finish();
    if (whole.Break() != pieces.Break() || whole.BreakOffset() != pieces.BreakOffset() ||
        whole.Ended() != pieces.Ended() || whole.McusDecoded() != pieces.McusDecoded() ||
        whole.FullyRefined() != pieces.FullyRefined()) {
        fprintf(stderr, "whole: %s at %lld, ended %d, %u MCUs; in pieces of %zu: %s at %lld, ended %d, %u MCUs\n",
                salvora::ScanBreakText(whole.Break()), (long long)whole.BreakOffset(), whole.Ended(),
                whole.McusDecoded(), piece, salvora::ScanBreakText(pieces.Break()), (long long)pieces.BreakOffset(),
                pieces.Ended(), pieces.McusDecoded());
        abort();
    }
    if (whole.BreakOffset() > int64_t(size))
        abort();
    // Without checkpoints, as the search's trials decode.
    ScanDecoder plain(0, 0);
    for (size_t at = 0; at < size; at += piece)
        plain.Feed(data + at, size - at < piece ? size - at : piece);
    plain.Finish();
    if (whole.Break() != plain.Break() || whole.BreakOffset() != plain.BreakOffset() ||
        whole.Ended() != plain.Ended() || whole.McusDecoded() != plain.McusDecoded() ||
        whole.FullyRefined() != plain.FullyRefined()) {
        fprintf(stderr, "whole: %s at %lld, %u MCUs; without checkpoints in pieces of %zu: %s at %lld, %u MCUs\n",
                salvora::ScanBreakText(whole.Break()), (long long)whole.BreakOffset(), whole.McusDecoded(), piece,
                salvora::ScanBreakText(plain.Break()), (long long)plain.BreakOffset(), plain.McusDecoded());
        abort();
    }
    // Going back to a checkpoint and on with the same bytes ends the same way.
    if (!whole.Checkpoints().empty() && whole.ScansSeen() == 1) {
        const auto point = whole.Checkpoints()[whole.Checkpoints().size() / 2];
        ScanDecoder again = whole;
        again.Resume(point);
        again.Feed(data + point.imageOffset, size - size_t(point.imageOffset));
        again.Finish();
        if (again.Break() != whole.Break() || again.Ended() != whole.Ended())
            abort();
    }
    if (whole.Checkpoints().empty())
        return 0;
    // A checkpoint of any scan, picked by the piece size, and a place a
    // little after it.
    const auto& points = whole.Checkpoints();
    const auto point = points[piece * 7919 % points.size()];
    const size_t fed = std::min(size, size_t(point.imageOffset) + piece * 13);
    // Other bytes tried from there: the input's own, from its middle.
    const uint8_t* other = data + size / 2;
    const size_t otherSize = std::min<size_t>(size - size / 2, 1024);
    auto sameEnd = [&](const ScanDecoder& d, const char* what) {
        if (d.Break() != whole.Break() || d.BreakOffset() != whole.BreakOffset() || d.Ended() != whole.Ended() ||
            d.McusDecoded() != whole.McusDecoded() || d.FullyRefined() != whole.FullyRefined()) {
            fprintf(stderr, "%s: %s at %lld, ended %d, %u MCUs; whole: %s at %lld, ended %d, %u MCUs\n", what,
                    salvora::ScanBreakText(d.Break()), (long long)d.BreakOffset(), d.Ended(), d.McusDecoded(),
                    salvora::ScanBreakText(whole.Break()), (long long)whole.BreakOffset(), whole.Ended(),
                    whole.McusDecoded());
            abort();
        }
    };
    // A copy that tried other bytes twice, made its base again, then fed
    // the rest: the masks of a progressive scan it wrote are put back.
    ScanDecoder base(cluster, 0);
    base.Feed(data, fed);
    ScanDecoder trial = base;
    trial.Feed(other, otherSize);
    trial.RetryFrom(base);
    trial.Feed(other + otherSize / 2, otherSize - otherSize / 2);
    trial.RetryFrom(base);
    trial.Feed(data + fed, size - fed);
    trial.Finish();
    sameEnd(trial, "tried other bytes, then its own");
    // Skimmed from the marker where the scan open there ends, its own rest
    // ends the image fully refined whenever decoding it does: the search for
    // a progressive image's pieces refuses candidates on this.
    if (base.InScan() && whole.Ended() && whole.Break() == salvora::ScanBreak::none && whole.FullyRefined()) {
        size_t marker = fed;  // the first run of 0xFF before anything but a stuffed zero or a restart
        for (; marker + 1 < size; ++marker) {
            if (data[marker] != 0xFF)
                continue;
            size_t last = marker;
            while (last + 1 < size && data[last + 1] == 0xFF)
                ++last;
            if (last + 1 >= size) {
                marker = size;
                break;
            }
            const uint8_t code = data[last + 1];
            if (code != 0x00 && (code < 0xD0 || code > 0xD7))
                break;
            marker = last + 1;
        }
        ScanDecoder upTo = base;
        upTo.Feed(data + fed, std::min(marker, size) - fed);
        // The bytes that took the scan to its last block hold at least the
        // bits the search counts on for it.
        if (marker + 1 < size && upTo.Break() == salvora::ScanBreak::none && upTo.InScan() &&
            upTo.McusDecoded() == upTo.McusInScan() && 8 * uint64_t(marker - fed) < base.LeastBitsToScanEnd()) {
            fprintf(stderr, "the scan ended at %zu after %zu bytes, fewer than the %llu bits counted on\n", marker,
                    marker - fed, (unsigned long long)base.LeastBitsToScanEnd());
            abort();
        }
        if (marker + 1 < size && upTo.InScan() && upTo.McusDecoded() == upTo.McusInScan()) {
            ScanDecoder skim = base;
            skim.Skim();
            skim.Feed(data + marker, size - marker);
            skim.Finish();
            if (!skim.Ended() || skim.Break() != salvora::ScanBreak::none || !skim.FullyRefined()) {
                fprintf(stderr, "skimmed from %zu: %s at %lld, ended %d, refined %d; decoded it ends\n", marker,
                        salvora::ScanBreakText(skim.Break()), (long long)skim.BreakOffset(), skim.Ended(),
                        skim.FullyRefined());
                abort();
            }
        }
    }
    // The copy kept where the latest scan begun by then begins, fed on.
    ScanDecoder keeper(cluster, 0);
    keeper.KeepScanStarts();
    keeper.Feed(data, fed);
    if (keeper.ScanStart() != nullptr) {
        ScanDecoder from = *keeper.ScanStart();
        const size_t at = size_t(from.FedOffset());
        if (at > fed || !from.Checkpoints().empty())
            abort();
        from.Feed(data + at, size - at);
        from.Finish();
        sameEnd(from, "fed on from its latest scan's start");
    }
    // A progressive decoder goes back to a checkpoint of the scan it is in
    // after other bytes, and on with its own ends as decoding it whole.
    if (base.Progressive() && base.Resume(point)) {
        base.Feed(other, otherSize);
        if (base.Resume(point)) {
            base.Feed(data + point.imageOffset, size - size_t(point.imageOffset));
            base.Finish();
            sameEnd(base, "gone back to a checkpoint");
        }
    }
    return 0;
}
