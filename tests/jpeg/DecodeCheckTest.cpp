#include <gtest/gtest.h>

#include <random>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "DecodeCheck.h"
#include "EngineRun.h"
#include "JpegSkeleton.h"

namespace salvora {

namespace {

// The library's own image loader, as the desktop and console programs have it.
bool LoaderDecodes(const Bytes& jpeg)
{
    wxLogNull quiet;
    wxMemoryInputStream stream(jpeg.data(), jpeg.size());
    wxImage image;
    image.SetLoadFlags(image.GetLoadFlags() & ~wxImage::Load_Verbose);
    return image.LoadFile(stream, wxBITMAP_TYPE_ANY) && image.IsOk();
}

// Width × height named by the first frame header, 0 when there is none.
uint64_t FramePixels(const Bytes& jpeg)
{
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xCF && jpeg[i + 1] != 0xC4 &&
            jpeg[i + 1] != 0xC8 && jpeg[i + 1] != 0xCC)
            return uint64_t(jpeg[i + 5] * 256 + jpeg[i + 6]) * (jpeg[i + 7] * 256 + jpeg[i + 8]);
    return 0;
}

// Damage of the kinds a carved image shows: changed bytes (often in the
// headers, where verdicts change), a cut, bytes lost, a stray marker.
Bytes Mutate(Bytes b, std::mt19937& random)
{
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const size_t head = std::min<size_t>(b.size(), 700);
    switch (random() % 6) {
    case 0:
    case 1:
        for (int k = 1 + pick(3); k > 0; --k)
            b[pick(head)] = static_cast<uint8_t>(random());
        break;
    case 2:
        b[pick(b.size())] = static_cast<uint8_t>(random());
        break;
    case 3:
        b.resize(2 + pick(b.size() - 2));
        break;
    case 4: {
        const size_t at = pick(b.size());
        b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + 1 + pick(40))));
        break;
    }
    case 5: {
        const uint8_t markers[] = {0xD0, 0xD3, 0xD8, 0xD9, 0xC4, 0xDB, 0xDA, 0xDD, 0xE1, 0xFE, 0x02, 0xFF};
        const size_t at = 2 + pick(b.size() - 2);
        const Bytes stray = {0xFF, markers[pick(sizeof markers)], 0x00, static_cast<uint8_t>(pick(8))};
        b.insert(b.begin() + static_cast<long>(at), stray.begin(), stray.end());
        break;
    }
    }
    return b;
}

}  // namespace

TEST(DecodeCheck, SkeletonVerdictEqualsFullDecodeAndTheLoader)
{
    std::mt19937 random(20261216);
    int refused = 0;
    for (const char* name : {"baseline.jpg", "progressive.jpg", "restart.jpg", "exif_thumbnail.jpg",
                             "restart_stuffed.jpg"}) {
        const Bytes original = FixtureBytes(name);
        ASSERT_TRUE(ImageDecodes(original.data(), original.size())) << name;
        for (int k = 0; k < 400; ++k) {
            const Bytes mutant = Mutate(original, random);
            const bool full = ImageDecodesFully(mutant.data(), mutant.size());
            EXPECT_EQ(ImageDecodes(mutant.data(), mutant.size()), full) << name << " mutant " << k;
            // The loader allocates the whole picture: compare where that is small.
            if (FramePixels(mutant) <= 4096u * 4096u) {
                EXPECT_EQ(LoaderDecodes(mutant), full) << name << " mutant " << k;
            }
            refused += full ? 0 : 1;
        }
    }
    // The damage must reach the verdict often enough for the comparison to mean something.
    EXPECT_GT(refused, 200);

}

TEST(DecodeCheck, SkeletonKeepsMarkersAndDropsData)
{
    // SOI, an APP1 whose contents are skipped unread, a DQT kept whole, SOS
    // with data (stuffed FF 00, fill bytes, a restart marker), EOI, trailing bytes.
    const Bytes stream = FromHex("FF D8  FF E1 00 05 AA BB CC  FF DB 00 04 11 22"
                                 "  FF DA 00 03 01  12 34 FF 00 56 FF FF D0 78  FF D9  99");
    JpegSkeleton skeleton;
    for (uint8_t b : stream)  // byte by byte: pieces of any size give the same skeleton
        skeleton.Feed(&b, 1);
    EXPECT_FALSE(skeleton.Unreliable());
    EXPECT_EQ(skeleton.Finish(), FromHex("FF D8  FF DB 00 04 11 22  FF DA 00 03 01  FF D0  FF D9"));
}

// Application segments, however many and however long, leave the skeleton
// a few bytes: the first JFIF and Adobe marks (their heads alone) and
// nothing else. (The skeleton used to copy every APP0 whole: an image built
// of them took more memory than its own size.)
TEST(DecodeCheck, ApplicationSegmentsDoNotGrowTheSkeleton)
{
    const Bytes baseline = FixtureBytes("baseline.jpg");
    Bytes longApp0 = {0xFF, 0xE0, 0xFF, 0xFF, 'J', 'F', 'I', 'F', 0};
    longApp0.resize(2 + 0xFFFF, 0x5A);
    Bytes adobe = FromHex("FF EE 00 0E 41 64 6F 62 65 00 64 00 00 00 00 01");
    const Bytes tiny = FromHex("FF E0 00 02  FF EE 00 02  FF E1 00 02  FF E0 00 04 11 22");
    struct Case { const char* what; Bytes segment; size_t copies; size_t kept; };
    const Case cases[] = {
        {"long APP0 segments with a JFIF mark", longApp0, 200, 2 + 2 + 14},
        {"Adobe APP14 segments", adobe, 20000, 2 + 2 + 12},
        {"tiny application segments", tiny, 50000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image(baseline.begin(), baseline.begin() + 2);
        for (size_t k = 0; k < c.copies; ++k)
            image.insert(image.end(), c.segment.begin(), c.segment.end());
        image.insert(image.end(), baseline.begin() + 2, baseline.end());
        JpegSkeleton plain, built;
        plain.Feed(baseline.data(), baseline.size());
        built.Feed(image.data(), image.size());
        EXPECT_LE(built.Finish().size(), plain.Finish().size() + c.kept);
        EXPECT_TRUE(ImageDecodes(image.data(), image.size()));
    }
}

}  // namespace salvora
