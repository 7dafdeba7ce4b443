// libFuzzer target over ImageFactsReader. The first byte says how many piece
// sizes follow (1 to 8), each byte of those one size (1 to 255, 0 stands for
// 64 KiB), used in turn; the rest is the image. Besides the sanitizers'
// findings it checks what must hold for any bytes:
//   - fed whole or in those pieces, asking for the facts between pieces,
//     the facts and Done() are the same;
//   - once Done(), more bytes change nothing;
//   - a prefix of the image (cut where the last size byte says) gives only
//     facts the whole image gives, and all of them if it was Done();
//   - texts are printable ASCII, at most 256 characters, no trailing space;
//   - a progressive frame or an agreeing scan comes with a frame, and an
//     agreeing scan is the end of reading.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageFactsReader.h"

using namespace salvora;

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
    std::abort();
}

struct Read {
    ImageFacts facts;
    bool done;
};

Read Whole(const uint8_t* data, size_t n)
{
    ImageFactsReader reader;
    reader.Feed(data, n);
    return {reader.Facts(), reader.Done()};
}

void CheckText(const wxString& s)
{
    if (s.length() > 256)
        Broken("text longer than 256 characters");
    for (wxUniChar c : s)
        if (c < 0x20 || c > 0x7E)
            Broken("text with a character that is not printable ASCII");
    if (!s.empty() && s.Last() == ' ')
        Broken("text with a trailing space");
}

// Every fact of the prefix is unknown or the whole image's.
void CheckPrefix(const ImageFacts& p, const ImageFacts& w)
{
    if (p.hasFrame && (!w.hasFrame || p.frameMarker != w.frameMarker || p.width != w.width ||
                       p.height != w.height || p.components != w.components || p.progressive != w.progressive))
        Broken("a prefix gives another frame");
    if (p.scanAgrees && !w.scanAgrees)
        Broken("a prefix's scan agrees, the whole image's does not");
    if (p.headerMarker != 0 && p.headerMarker != w.headerMarker)
        Broken("a prefix gives another header marker");
    for (auto field : {&ImageFacts::exifDateTimeOriginal, &ImageFacts::cameraMake, &ImageFacts::cameraModel})
        if (!(p.*field).empty() && p.*field != w.*field)
            Broken("a prefix gives another EXIF text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t count = 1 + data[0] % 8;
    if (size < 1 + count)
        return 0;
    const uint8_t* sizes = data + 1;
    const uint8_t* image = data + 1 + count;
    const size_t n = size - 1 - count;

    const Read whole = Whole(image, n);

    ImageFactsReader pieces;
    for (size_t at = 0, i = 0; at < n; ++i) {
        const size_t want = sizes[i % count] == 0 ? 65536 : sizes[i % count];
        const size_t take = want < n - at ? want : n - at;
        pieces.Feed(image + at, take);
        at += take;
        pieces.Facts();  // a look at a cut-off segment must not change what follows
    }
    if (pieces.Facts() != whole.facts)
        Broken("facts differ between one piece and many");
    if (pieces.Done() != whole.done)
        Broken("Done() differs between one piece and many");

    const ImageFacts& f = whole.facts;
    CheckText(f.exifDateTimeOriginal);
    CheckText(f.cameraMake);
    CheckText(f.cameraModel);
    if ((f.progressive || f.scanAgrees) && !f.hasFrame)
        Broken("progressive or an agreeing scan without a frame");
    if (f.scanAgrees && !whole.done)
        Broken("an agreeing scan, and still reading");
    if (StructureLooksLikeAPhoto(f) != (f.hasFrame && f.scanAgrees))
        Broken("StructureLooksLikeAPhoto is not hasFrame && scanAgrees");

    if (whole.done) {
        pieces.Feed(image, n);  // the image again, after the end
        if (pieces.Facts() != whole.facts || !pieces.Done())
            Broken("bytes after Done() changed the facts");
    }

    const size_t cut = n * sizes[count - 1] / 255;
    const Read prefix = Whole(image, cut);
    CheckPrefix(prefix.facts, f);
    if (prefix.done && (prefix.facts != f || !whole.done))
        Broken("a prefix that is done differs from the whole image");
    return 0;
}
