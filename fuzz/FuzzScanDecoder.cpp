// The entropy-data decoder over arbitrary bytes: fed whole and fed in pieces
// of sizes the input chooses, it must come to the same verdict at the same
// place, never break later than it was sure to, and never read or write
// outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
        whole.Ended() != pieces.Ended() || whole.McusDecoded() != pieces.McusDecoded()) {
        fprintf(stderr, "whole: %s at %lld, ended %d, %u MCUs; in pieces of %zu: %s at %lld, ended %d, %u MCUs\n",
                salvora::ScanBreakText(whole.Break()), (long long)whole.BreakOffset(), whole.Ended(),
                whole.McusDecoded(), piece, salvora::ScanBreakText(pieces.Break()), (long long)pieces.BreakOffset(),
                pieces.Ended(), pieces.McusDecoded());
        abort();
    }
    if (whole.BreakOffset() > int64_t(size))
        abort();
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
    return 0;
}
