#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "EngineRun.h"
#include "FileBytes.h"
#include "FragmentSearch.h"
#include "ScanDecoder.h"
#include "TestPictures.h"

namespace salvora {

namespace {

using testpictures::Encode;
using testpictures::Encoding;
using Pixels = std::vector<uint8_t>;

constexpr int64_t kCluster = 512;

// A made-up disk of 512-byte clusters, noise wherever nothing is put.
struct Disk {
    // origin: where the first cluster begins (a FAT's data area begins after
    // its tables, not on a multiple of the cluster size).
    explicit Disk(size_t clusters, unsigned seed = 11, size_t origin_ = 0)
        : bytes(origin_ + clusters * kCluster), origin(origin_) {
        std::mt19937 random(seed);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
    }
    // Puts data at a cluster; the rest of its last cluster keeps what was there.
    void Put(size_t cluster, const Pixels& data, size_t from = 0, size_t n = SIZE_MAX) {
        n = std::min(n, data.size() - from);
        std::copy(data.begin() + long(from), data.begin() + long(from + n),
                  bytes.begin() + long(origin + cluster * kCluster));
    }
    int64_t At(size_t cluster) const { return int64_t(origin + cluster * kCluster); }
    Pixels bytes;
    size_t origin;
};

Pixels Text(size_t n) {
    std::string t;
    while (t.size() < n)
        t += "Minutes of the meeting of 3 May: the budget was agreed, the roof repairs wait. ";
    return Pixels(t.begin(), t.begin() + long(n));
}

size_t Clusters(size_t bytes) {
    return (bytes + kCluster - 1) / kCluster;
}

FragmentBounds Bounds() {
    FragmentBounds b;
    b.cluster = uint32_t(kCluster);
    return b;
}

FragmentResult Search(const Pixels& disk, int64_t header, const ClaimedRanges& claimed = {},
                      uint32_t cluster = uint32_t(kCluster)) {
    MemorySource source(disk);
    FragmentBounds bounds = Bounds();
    bounds.cluster = cluster;
    return FindFragments(source, int64_t(disk.size()), header, bounds, claimed);
}

// The bytes of the pieces, read in order.
Pixels Joined(const Pixels& disk, const FragmentResult& r) {
    Pixels out;
    for (const FragmentPiece& p : r.pieces)
        out.insert(out.end(), disk.begin() + p.offset, disk.begin() + p.offset + long(p.length));
    return out;
}

}  // namespace

TEST(FragmentSearch, RejoinsPhotosStoredInPiecesByteForByte) {
    const Pixels photo = Encode({false, 0, 1, 512, 384});
    const Pixels other = Encode({false, 0, 6, 512, 384});
    const size_t n = Clusters(photo.size());
    const size_t first = n / 3;  // clusters in the first piece
    std::mt19937 random(4);
    Pixels noise(16 * kCluster);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    struct Case {
        const char* what;
        Pixels gap;      // what lies between the pieces
        bool backwards;  // the second piece lies before the first
    };
    const Case cases[] = {
        {"gap of random bytes", noise, false},
        {"gap of zeros", Pixels(5 * kCluster, 0), false},
        {"gap of text", Text(7 * kCluster), false},
        {"gap holding a piece of another photo", Pixels(other.begin() + 8 * kCluster, other.begin() + 20 * kCluster),
         false},
        {"gap holding another photo whole", other, false},
        {"second piece stored before the first", noise, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t gap = Clusters(c.gap.size());
        Disk disk(n + gap + 40);
        size_t headerCluster, restCluster;
        if (!c.backwards) {
            headerCluster = 10;
            restCluster = headerCluster + first + gap;
        } else {
            restCluster = 10;
            headerCluster = restCluster + (n - first) + gap;
        }
        disk.Put(headerCluster, photo, 0, first * kCluster);
        disk.Put(c.backwards ? restCluster + (n - first) : headerCluster + first, c.gap);
        disk.Put(restCluster, photo, first * kCluster);
        const FragmentResult r = Search(disk.bytes, int64_t(headerCluster * kCluster));
        ASSERT_EQ(r.kind, FragmentResult::Kind::rejoined) << r.why;
        ASSERT_EQ(r.pieces.size(), 2u);
        EXPECT_EQ(r.pieces[0].offset, int64_t(headerCluster * kCluster));
        EXPECT_EQ(r.pieces[1].offset, int64_t(restCluster * kCluster));
        EXPECT_TRUE(Joined(disk.bytes, r) == photo) << "the pieces read in order give the photo";
    }
}

namespace {

// Three pieces, the photo cut after cluster a and after cluster b: piece
// one, four clusters of noise, piece three, three of noise, piece two.
void ExpectThreePiecesRejoined(const Pixels& photo, size_t a, size_t b) {
    const size_t n = Clusters(photo.size());
    Disk disk(n + 60);
    disk.Put(5, photo, 0, a * kCluster);
    disk.Put(5 + a + 4 + (n - b) + 3, photo, a * kCluster, (b - a) * kCluster);
    disk.Put(5 + a + 4, photo, b * kCluster);
    const FragmentResult r = Search(disk.bytes, 5 * kCluster);
    ASSERT_EQ(r.kind, FragmentResult::Kind::rejoined) << r.why;
    EXPECT_EQ(r.pieces.size(), 3u);
    EXPECT_TRUE(Joined(disk.bytes, r) == photo);
}

// The photo's first clusters, then the rest of it stored twice after them:
// two candidates continue it equally well, and neither may be taken.
void ExpectRestStoredTwiceNotJoined(const Pixels& photo, size_t first) {
    const size_t n = Clusters(photo.size());
    Disk twice(2 * n + 30);
    twice.Put(4, photo, 0, first * kCluster);
    twice.Put(4 + first + 3, photo, first * kCluster);
    twice.Put(4 + first + 3 + (n - first) + 2, photo, first * kCluster);
    const FragmentResult r = Search(twice.bytes, 4 * kCluster);
    EXPECT_EQ(r.kind, FragmentResult::Kind::notFound);
    EXPECT_NE(r.why.find("about as well"), std::string::npos) << r.why;
}

}  // namespace

TEST(FragmentSearch, ThreePiecesAndAContiguousPhoto) {
    const Pixels photo = Encode({false, 0, 2, 512, 384});
    const size_t n = Clusters(photo.size());
    ExpectThreePiecesRejoined(photo, n / 4, n / 2);

    // Clusters of 4 KiB that begin 1536 bytes into the input (a FAT's data
    // area begins after its tables): the pieces lie on those clusters.
    Disk shifted(n + 200, 11, 1536);
    const size_t big = 8;  // 512-byte units in a 4 KiB cluster
    const size_t firstBig = 2 * big;
    shifted.Put(5 * big, photo, 0, firstBig * kCluster);
    shifted.Put(5 * big + firstBig + 6 * big, photo, firstBig * kCluster);
    const FragmentResult s = Search(shifted.bytes, shifted.At(5 * big), {}, 4096);
    ASSERT_EQ(s.kind, FragmentResult::Kind::rejoined) << s.why;
    EXPECT_EQ(s.pieces[1].offset, shifted.At(5 * big + firstBig + 6 * big));
    EXPECT_TRUE(Joined(shifted.bytes, s) == photo);

    Disk whole(n + 4);
    whole.Put(2, photo);
    EXPECT_EQ(Search(whole.bytes, 2 * kCluster).kind, FragmentResult::Kind::intact);
}

TEST(FragmentSearch, RejoinsAPieceLyingAcrossAMebibyteOfTheInput) {
    // The search reads the input in blocks of 1 MiB: a piece whose clusters
    // lie across the end of one, far from the first piece, is still found
    // and read whole.
    const Pixels photo = Encode({false, 0, 7, 512, 384});
    const size_t n = Clusters(photo.size());
    struct Case {
        const char* what;
        size_t origin;       // where the first cluster begins
        size_t first;        // clusters in the first piece; 0: half of them
        size_t restCluster;  // where the second piece lies
    };
    const Case cases[] = {
        {"its first cluster across the block's end", 100, 3, 2047},
        {"a later cluster across it", 0, 3, 2040},
        // The blocks of this photo change a few clusters before its half
        // (its content seems to break there) and its own bytes go on from
        // there: the place of the break is the decoder's.
        {"split in half, the second piece a mebibyte on", 0, 0, 10 + n / 2 + 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t first = c.first ? c.first : n / 2;
        Disk disk(c.restCluster + n + 20, 13, c.origin);
        disk.Put(10, photo, 0, first * kCluster);
        disk.Put(c.restCluster, photo, first * kCluster);
        const FragmentResult r = Search(disk.bytes, disk.At(10));
        ASSERT_EQ(r.kind, FragmentResult::Kind::rejoined) << r.why;
        ASSERT_EQ(r.pieces.size(), 2u);
        EXPECT_EQ(r.pieces[1].offset, disk.At(c.restCluster));
        EXPECT_TRUE(Joined(disk.bytes, r) == photo) << "the pieces read in order give the photo";
    }
}

TEST(FragmentSearch, JoinsNothingWhenNoPieceOrTwoPiecesFit) {
    const Pixels photo = Encode({false, 0, 3, 512, 384});
    const size_t n = Clusters(photo.size());
    const size_t first = n / 2;
    // The rest is gone: only noise follows.
    Disk gone(n + 30);
    gone.Put(4, photo, 0, first * kCluster);
    EXPECT_EQ(Search(gone.bytes, 4 * kCluster).kind, FragmentResult::Kind::notFound);

    // The rest stored twice: two candidates continue it equally well.
    ExpectRestStoredTwiceNotJoined(photo, first);

    // The rest lies where another image claims it.
    Disk claimedDisk(n + 30);
    claimedDisk.Put(4, photo, 0, first * kCluster);
    claimedDisk.Put(4 + first + 3, photo, first * kCluster);
    ClaimedRanges claimed;
    claimed.Claim(int64_t((4 + first + 3) * kCluster), 2 * kCluster);
    EXPECT_EQ(Search(claimedDisk.bytes, 4 * kCluster, claimed).kind, FragmentResult::Kind::notFound);
}

TEST(FragmentSearch, JoinsOnlyWhereTheDecoderJudgesTheBytes) {
    // A photo with a comment of 16 clusters before its image data. A break
    // inside the comment cannot be placed by what follows (a comment's bytes
    // may be anything, the gap's as well as its own): such a photo is not
    // rejoined and says why. A break in its image data is rejoined.
    const Pixels plain = Encode({false, 0, 5, 512, 384});
    const size_t commentBytes = 16 * kCluster;
    Pixels photo(plain.begin(), plain.begin() + 2);
    const Pixels header = {0xFF, 0xFE, uint8_t((commentBytes + 2) >> 8), uint8_t((commentBytes + 2) & 0xFF)};
    photo.insert(photo.end(), header.begin(), header.end());
    const Pixels comment = Text(commentBytes);
    photo.insert(photo.end(), comment.begin(), comment.end());
    photo.insert(photo.end(), plain.begin() + 2, plain.end());
    const size_t n = Clusters(photo.size());
    std::mt19937 random(3);
    Pixels noise(6 * kCluster);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    struct Case {
        const char* what;
        size_t first;  // clusters in the first piece
        Pixels gap;
        bool rejoined;
    };
    const Case cases[] = {
        {"break in the comment, gap of text", 5, Text(6 * kCluster), false},
        {"break in the comment, gap of random bytes", 5, noise, false},
        {"break in the comment, gap of zeros", 5, Pixels(6 * kCluster, 0), false},
        {"break in the image data", 16 + (n - 16) / 2, noise, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t gap = Clusters(c.gap.size());
        Disk disk(10 + n + gap + 20, 13);
        disk.Put(10, photo, 0, c.first * kCluster);
        disk.Put(10 + c.first, c.gap);
        disk.Put(10 + c.first + gap, photo, c.first * kCluster);
        const FragmentResult r = Search(disk.bytes, disk.At(10));
        if (c.rejoined) {
            ASSERT_EQ(r.kind, FragmentResult::Kind::rejoined) << r.why;
            EXPECT_TRUE(Joined(disk.bytes, r) == photo);
        } else {
            EXPECT_EQ(r.kind, FragmentResult::Kind::notFound)
                << "joined at " << (r.pieces.empty() ? 0 : r.pieces.back().offset);
            EXPECT_EQ(r.why, "it breaks before its image data");
        }
    }
}

// Where each scan's header begins in a photo the JPEG library made (no
// segment of it holds FF DA).
std::vector<size_t> ScanHeaders(const Pixels& photo) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < photo.size(); ++i)
        if (photo[i] == 0xFF && photo[i + 1] == 0xDA)
            at.push_back(i);
    return at;
}

TEST(FragmentSearch, RejoinsProgressivePhotosStoredInPieces) {
    // The library's progressive photos have ten scans: the DC values of all
    // components first (scored), then bands of AC coefficients, then the
    // refinement of each. A break in the first scan is judged by how the
    // blocks continue; one in a later scan by structure, the rest decoding
    // to exactly its blocks in every scan and to the end marker.
    const Pixels small = Encode({true, 0, 1, 512, 384});
    const Pixels large = Encode({true, 0, 1, 1024, 768});
    const Pixels other = Encode({true, 0, 6, 512, 384});
    std::mt19937 random(4);
    Pixels noise(16 * kCluster);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    const Pixels otherPiece(other.begin() + 6 * kCluster, other.begin() + 20 * kCluster);
    enum class Scan { first, firstAc, refinement };
    struct Case {
        const char* what;
        const Pixels* photo;
        size_t unit;    // 512-byte units in a cluster
        Scan scan;      // where the first piece ends
        Pixels gap;     // what lies between the pieces
        bool backwards; // the second piece lies before the first
    };
    const Case cases[] = {
        {"512, first scan, random bytes", &small, 1, Scan::first, noise, false},
        {"512, first scan, zeros", &small, 1, Scan::first, Pixels(5 * kCluster, 0), false},
        {"512, first scan, text", &small, 1, Scan::first, Text(7 * kCluster), false},
        {"512, first scan, another photo's piece", &small, 1, Scan::first, otherPiece, false},
        {"512, first scan, another photo whole", &small, 1, Scan::first, other, false},
        {"512, first AC scan, random bytes", &small, 1, Scan::firstAc, noise, false},
        {"512, first AC scan, text", &small, 1, Scan::firstAc, Text(7 * kCluster), false},
        {"512, refinement scan, random bytes", &small, 1, Scan::refinement, noise, false},
        {"512, refinement scan, zeros", &small, 1, Scan::refinement, Pixels(5 * kCluster, 0), false},
        {"512, refinement scan, text", &small, 1, Scan::refinement, Text(7 * kCluster), false},
        {"512, refinement scan, another photo's piece", &small, 1, Scan::refinement, otherPiece, false},
        {"512, refinement scan, another photo whole", &small, 1, Scan::refinement, other, false},
        {"512, refinement scan, second piece first", &small, 1, Scan::refinement, noise, true},
        {"4 KiB, first scan, random bytes", &large, 8, Scan::first, noise, false},
        {"4 KiB, first scan, another photo whole", &large, 8, Scan::first, other, false},
        {"4 KiB, refinement scan, text", &large, 8, Scan::refinement, Text(16 * kCluster), false},
        {"4 KiB, refinement scan, another photo's piece", &large, 8, Scan::refinement, otherPiece, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels& photo = *c.photo;
        const std::vector<size_t> scans = ScanHeaders(photo);
        ASSERT_EQ(scans.size(), 10u);
        // The first piece ends on the last cluster boundary before the middle
        // of the scan chosen: the first, the fifth (AC of the luminance) or
        // the sixth (its refinement).
        const size_t scan = c.scan == Scan::first ? 0 : c.scan == Scan::firstAc ? 4 : 5;
        const size_t cluster = c.unit * kCluster;
        const size_t first = (scans[scan] + scans[scan + 1]) / 2 / cluster * c.unit;  // in 512-byte units
        ASSERT_GT(first * kCluster, scans[scan]);
        const size_t n = Clusters(photo.size()) + c.unit;
        const size_t gap = (Clusters(c.gap.size()) + c.unit - 1) / c.unit * c.unit;
        Disk disk(n + gap + 40 * c.unit);
        size_t headerAt = 2 * c.unit, restAt = headerAt + first + gap;
        if (c.backwards) {
            restAt = 2 * c.unit;
            headerAt = restAt + (n - first) + gap;
        }
        disk.Put(headerAt, photo, 0, first * kCluster);
        disk.Put(c.backwards ? restAt + (n - first) : headerAt + first, c.gap);
        disk.Put(restAt, photo, first * kCluster);
        const FragmentResult r = Search(disk.bytes, disk.At(headerAt), {}, uint32_t(cluster));
        EXPECT_EQ(r.kind, FragmentResult::Kind::rejoined) << r.why;
        if (r.pieces.size() != 2) {
            ADD_FAILURE() << r.pieces.size() << " pieces";
            continue;
        }
        EXPECT_EQ(r.pieces[1].offset, disk.At(restAt));
        EXPECT_TRUE(Joined(disk.bytes, r) == photo) << "the pieces read in order give the photo";
    }
}

TEST(FragmentSearch, ProgressivePhotosInThreePiecesWholeOrContinuedTwice) {
    const Pixels photo = Encode({true, 0, 2, 512, 384});
    const std::vector<size_t> scans = ScanHeaders(photo);
    ASSERT_EQ(scans.size(), 10u);
    const size_t n = Clusters(photo.size());
    const size_t inFirst = (scans[0] + scans[1]) / 2 / kCluster, inLater = (scans[5] + scans[6]) / 2 / kCluster;

    // Three pieces: a break in the first scan, one in a later scan.
    ExpectThreePiecesRejoined(photo, inFirst, inLater);

    // Whole where it lies: left as it is.
    Disk whole(n + 4);
    whole.Put(2, photo);
    EXPECT_EQ(Search(whole.bytes, 2 * kCluster).kind, FragmentResult::Kind::intact);

    // The rest stored twice, after a break in either kind of scan: two
    // candidates continue it equally well, and neither is taken.
    for (const size_t first : {inFirst, inLater}) {
        SCOPED_TRACE(first == inFirst ? "break in the first scan" : "break in a later scan");
        ExpectRestStoredTwiceNotJoined(photo, first);
    }

    // The rest is gone after a break in a later scan: nothing is joined.
    Disk gone(n + 30);
    gone.Put(4, photo, 0, inLater * kCluster);
    const FragmentResult g = Search(gone.bytes, 4 * kCluster);
    EXPECT_EQ(g.kind, FragmentResult::Kind::notFound);
    EXPECT_EQ(g.why, "no cluster within reach continues its later scans to the end of the image");
}

TEST(FragmentSearch, RejoinsAProgressivePhotoBrokenTwiceInItsLaterScans) {
    // Four pieces, the first ending in the first refinement of the
    // luminance AC, the third in the last scan; gaps of noise, text and zeros between them, the
    // pieces not in order. With 4 KiB clusters the second piece is two
    // clusters long: shorter than a trial, it breaks again at once.
    const Pixels photo = Encode({true, 0, 1, 1024, 768});
    const std::vector<size_t> scans = ScanHeaders(photo);
    ASSERT_EQ(scans.size(), 10u);
    std::mt19937 random(8);
    Pixels noise(24 * kCluster);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    for (const size_t unit : {size_t(1), size_t(8)}) {
        SCOPED_TRACE(std::to_string(unit * kCluster) + "-byte clusters");
        const size_t cluster = unit * kCluster;
        // Piece ends, in 512-byte units on the cluster boundaries.
        const size_t a = (scans[5] + scans[6]) / 2 / cluster * unit;
        const size_t b = a + (unit == 8 ? 2 * unit : 20);
        const size_t c = (scans[9] + photo.size()) / 2 / cluster * unit;
        ASSERT_GT(a * kCluster, scans[5]);
        ASSERT_LT(b + unit, c);
        const size_t n = (Clusters(photo.size()) + unit - 1) / unit * unit;
        // piece 1, noise, piece 3, text, piece 2, zeros, piece 4
        const size_t gap = 3 * unit;
        const size_t at1 = 2 * unit, at3 = at1 + a + gap, at2 = at3 + (c - b) + gap, at4 = at2 + (b - a) + gap;
        Disk disk(at4 + n + 10 * unit);
        disk.Put(at1, photo, 0, a * kCluster);
        disk.Put(at1 + a, noise, 0, gap * kCluster);
        disk.Put(at3, photo, b * kCluster, (c - b) * kCluster);
        disk.Put(at3 + (c - b), Text(gap * kCluster));
        disk.Put(at2, photo, a * kCluster, (b - a) * kCluster);
        disk.Put(at2 + (b - a), Pixels(gap * kCluster, 0));
        disk.Put(at4, photo, c * kCluster);
        const FragmentResult r = Search(disk.bytes, disk.At(at1), {}, uint32_t(cluster));
        ASSERT_EQ(r.kind, FragmentResult::Kind::rejoined) << r.why;
        ASSERT_EQ(r.pieces.size(), 4u);
        EXPECT_EQ(r.pieces[1].offset, disk.At(at2));
        EXPECT_EQ(r.pieces[2].offset, disk.At(at3));
        EXPECT_TRUE(Joined(disk.bytes, r) == photo) << "the pieces read in order give the photo";
    }
}

TEST(FragmentSearch, AProgressiveFrameTooLargeToSearchIsLeftAsItLies) {
    // A frame of 12000 by 12000 (3.4 million blocks at 4:2:0): its decoder's
    // masks would be copied for every place the break may lie.
    Pixels photo = Encode({true, 0, 1, 512, 384});
    size_t frame = 0;
    while (!(photo[frame] == 0xFF && photo[frame + 1] == 0xC2))
        ++frame;
    for (const size_t at : {frame + 5, frame + 7}) {
        photo[at] = 12000 >> 8;
        photo[at + 1] = 12000 & 0xFF;
    }
    Disk disk(Clusters(photo.size()) + 20);
    disk.Put(2, photo, 0, 10 * kCluster);
    disk.Put(15, photo, 10 * kCluster);
    const FragmentResult r = Search(disk.bytes, 2 * kCluster);
    EXPECT_EQ(r.kind, FragmentResult::Kind::notFound);
    EXPECT_EQ(r.why, "a progressive image of more than 2097152 blocks is not searched for pieces");
}

TEST(FragmentSearch, APieceNeverRunsOnIntoAnotherOfTheImagesPieces) {
    // Bytes the fuzzer made (a photo's pieces among altered copies of its
    // clusters): the last piece found went on from its cluster through the
    // clusters of a piece found before it, so those bytes stood twice in
    // the image.
    const std::string text = ReadFixture("fragments_run_into_a_piece.bin");
    const Pixels disk(text.begin() + 1, text.end());  // after the byte that picks the cluster size
    FragmentBounds bounds;
    bounds.cluster = 512;
    bounds.forwardClusters = 64;
    bounds.forwardBytes = 64 * 512;
    bounds.maxPieces = 6;
    bounds.maxCandidates = 2048;
    MemorySource source(disk);
    const FragmentResult r = FindFragments(source, int64_t(disk.size()), 0, bounds, {});
    for (size_t i = 0; i < r.pieces.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(r.pieces[i].offset < r.pieces[j].offset + int64_t(r.pieces[j].length) &&
                         r.pieces[j].offset < r.pieces[i].offset + int64_t(r.pieces[i].length))
                << "pieces " << j << " and " << i << " overlap";
    if (r.kind == FragmentResult::Kind::rejoined) {
        ScanDecoder d;
        for (const FragmentPiece& p : r.pieces)
            d.Feed(disk.data() + p.offset, size_t(p.length));
        EXPECT_TRUE(d.Ended());
    }
}

TEST(FragmentSearch, ClaimedRangesMergeAndOverlap) {
    ClaimedRanges c;
    c.Claim(100, 50);
    c.Claim(200, 10);
    c.Claim(150, 50);  // joins the two
    EXPECT_TRUE(c.Overlaps(120, 1));
    EXPECT_TRUE(c.Overlaps(205, 100));
    EXPECT_TRUE(c.Overlaps(0, 101));
    EXPECT_FALSE(c.Overlaps(0, 100));
    EXPECT_FALSE(c.Overlaps(210, 5));
    EXPECT_EQ(c.NextFrom(0), 100);
    EXPECT_EQ(c.NextFrom(120), 120);
    EXPECT_EQ(c.NextFrom(210), std::numeric_limits<int64_t>::max());
}

TEST(FragmentSearch, ClusterSizeFromHeaderOffsets) {
    struct Case {
        std::vector<int64_t> offsets;
        uint32_t cluster;
    };
    const Case cases[] = {
        {{0, 4096, 65536, 12288, 40960}, 4096},
        {{0, 4096, 65536, 12288, 40960, 777}, 4096},       // five in six
        {{0, 512, 4096, 1536, 8192}, 512},
        {{0, 32768, 65536}, 512},                           // too few to tell
        {{131072, 262144, 393216, 524288}, 131072},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClusterOfHeaders(c.offsets), c.cluster);
}

}  // namespace salvora
