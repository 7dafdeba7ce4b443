#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "FileBytes.h"
#include "ScanDecoder.h"
#include "TestPictures.h"

namespace salvora {

namespace {

using namespace testpictures;

ScanDecoder FeedAll(const Bytes& bytes, size_t piece, uint32_t cluster = 0) {
    ScanDecoder d(cluster, 0);
    for (size_t at = 0; at < bytes.size(); at += piece)
        d.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    d.Finish();
    return d;
}

}  // namespace

TEST(ScanDecoder, WholeImagesDecodeToTheirEndInPiecesOfAnySize) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"baseline", Encode({})},
        {"baseline with restarts", Encode({false, 1, 2})},
        {"progressive", Encode({true, 0, 3})},
        {"progressive with restarts", Encode({true, 2, 4})},
        {"odd size", Encode({false, 0, 5, 33, 17})},
    };
    for (const char* name : {"baseline.jpg", "exif_camera.jpg", "exif_thumbnail.jpg", "progressive.jpg",
                             "restart.jpg", "restart_stuffed.jpg"}) {
        const std::string text = ReadFixture(name);
        cases.push_back({name, Bytes(text.begin(), text.end())});
    }
    for (const Case& c : cases)
        for (size_t piece : {size_t(1), size_t(7), size_t(4096), c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const ScanDecoder d = FeedAll(c.bytes, piece);
            EXPECT_EQ(d.Break(), ScanBreak::none) << ScanBreakText(d.Break()) << " at " << d.BreakOffset();
            EXPECT_TRUE(d.Ended());
            EXPECT_TRUE(d.FullyRefined());
            EXPECT_EQ(d.McusDecoded(), d.McusInScan());
        }
}

TEST(ScanDecoder, AProgressiveImageWithAScanPassedOverEndsNotFullyRefined) {
    // The library's progressive photo: DC of all components to bit 1, bands
    // of AC, then the refinements, the luminance AC's last (scan 9) refining
    // the bit scan 5 left.
    const Bytes photo = Encode({true, 0, 3});
    std::vector<size_t> scans;
    for (size_t i = 0; i + 1 < photo.size(); ++i)
        if (photo[i] == 0xFF && photo[i + 1] == 0xDA)
            scans.push_back(i);
    ASSERT_EQ(scans.size(), 10u);
    // Scan i with its data, up to the next segment's marker.
    auto without = [&](size_t i) {
        size_t end = scans[i] + 2;
        while (!(photo[end] == 0xFF && photo[end + 1] != 0x00 && (photo[end + 1] < 0xD0 || photo[end + 1] > 0xD7)))
            ++end;
        Bytes out(photo.begin(), photo.begin() + long(scans[i]));
        out.insert(out.end(), photo.begin() + long(end), photo.end());
        return out;
    };
    // (Passing over scan 5 breaks the image: scan 9 then reads correction
    // bits for coefficients the masks do not hold.)
    for (const size_t i : {size_t(9), size_t(6), size_t(7)}) {
        SCOPED_TRACE("scan " + std::to_string(i) + " passed over");
        const ScanDecoder d = FeedAll(without(i), 4096);
        EXPECT_TRUE(d.Ended()) << ScanBreakText(d.Break());
        EXPECT_FALSE(d.FullyRefined());
    }
    EXPECT_TRUE(FeedAll(photo, 4096).FullyRefined());
}

TEST(ScanDecoder, FindsTheBreakWhereForeignDataReplacesTheScan) {
    // Where the foreign data breaks the decoding at once; text, zeros and
    // another photo's data, which decode for a long way, are found by their
    // content (below, and FragmentSearchTest).
    const Bytes photo = Encode({});
    const size_t start = ScanDataStart(photo);
    std::mt19937 random(5);
    for (int round = 0; round < 8; ++round) {
        const size_t cut = start + (photo.size() - start) * size_t(round + 1) / 10;
        Bytes joined(photo.begin(), photo.begin() + long(cut));
        for (int i = 0; i < 8192; ++i)
            joined.push_back(uint8_t(random()));
        const ScanDecoder d = FeedAll(joined, 4096);
        ASSERT_NE(d.Break(), ScanBreak::none);
        // Never before the true break: everything before it is the photo.
        EXPECT_GE(d.BreakOffset(), int64_t(cut) - 8);
        EXPECT_LE(d.BreakOffset(), int64_t(cut) + 2048) << ScanBreakText(d.Break());
        EXPECT_FALSE(d.Ended());
    }
}

TEST(ScanDecoder, ABreakInALaterScanLiesWhereverTheBytesCameInPieces) {
    // Another photo's data in the place of a progressive photo's later scans
    // (refinements among them): the break, and how far the scan decoded, are
    // the same whether the bytes come one at a time, a few, or at once.
    const Bytes photo = Encode({true, 0, 3, 512, 384});
    const Bytes other = Encode({true, 0, 8, 512, 384});
    const size_t start = ScanDataStart(other);
    for (int round = 1; round < 10; ++round) {
        const size_t cut = photo.size() * size_t(round) / 10;
        Bytes joined(photo.begin(), photo.begin() + long(cut));
        joined.insert(joined.end(), other.begin() + long(start + (other.size() - start) / 3), other.end());
        const ScanDecoder whole = FeedAll(joined, joined.size());
        for (const size_t piece : {size_t(1), size_t(3), size_t(64)}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", pieces of " + std::to_string(piece));
            const ScanDecoder d = FeedAll(joined, piece);
            EXPECT_EQ(d.Break(), whole.Break());
            EXPECT_EQ(d.BreakOffset(), whole.BreakOffset());
            EXPECT_EQ(d.Ended(), whole.Ended());
            EXPECT_EQ(d.ScansSeen(), whole.ScansSeen());
            EXPECT_EQ(d.McusDecoded(), whole.McusDecoded());
        }
    }
}

TEST(ScanDecoder, DecodingFromTheLatestScansStartGoesAsFromTheHeader) {
    // A decoder that keeps checkpoints keeps a copy of itself where its
    // latest scan's data begins; fed on from there, the copy ends the image,
    // or breaks in another photo's data, as a decoder fed from the header.
    const Bytes other = Encode({true, 0, 8, 512, 384});
    const size_t otherData = ScanDataStart(other);
    for (const Encoding& e : {Encoding{true, 0, 3, 512, 384}, Encoding{true, 2, 4, 512, 384}, Encoding{false, 1, 2}}) {
        const Bytes photo = Encode(e);
        for (int round = 1; round < 10; ++round) {
            const size_t cut = photo.size() * size_t(round) / 10;
            for (const bool foreign : {false, true}) {
                SCOPED_TRACE("cut at " + std::to_string(cut) + (foreign ? ", another photo's data after it" : ""));
                Bytes bytes = photo;
                if (foreign) {
                    bytes.resize(cut);
                    bytes.insert(bytes.end(), other.begin() + long(otherData + (other.size() - otherData) / 3), other.end());
                }
                ScanDecoder keeper(512, 0, 128);
                keeper.KeepScanStarts();
                keeper.Feed(bytes.data(), cut);
                ASSERT_NE(keeper.ScanStart(), nullptr);
                ScanDecoder d = *keeper.ScanStart();
                EXPECT_TRUE(d.Checkpoints().empty());
                const size_t from = size_t(d.FedOffset());
                ASSERT_LE(from, cut);
                d.Feed(bytes.data() + from, bytes.size() - from);
                d.Finish();
                const ScanDecoder whole = FeedAll(bytes, bytes.size());
                EXPECT_EQ(d.Ended(), whole.Ended());
                EXPECT_EQ(d.Break(), whole.Break());
                EXPECT_EQ(d.BreakOffset(), whole.BreakOffset());
                EXPECT_EQ(d.FullyRefined(), whole.FullyRefined());
                EXPECT_EQ(d.ScansSeen(), whole.ScansSeen());
                EXPECT_TRUE(d.Checkpoints().empty());
            }
        }
    }
}

TEST(ScanDecoder, ContentSumsSetForeignDataApart) {
    // Blocks of another photo's data, or of zeros read as codes, jump from
    // the blocks above them or run to their last coefficient: the sums over
    // the stretch after the join show it where the photo's own do not.
    const Bytes photo = Encode({false, 0, 1, 512, 384});
    const Bytes other = Encode({false, 0, 9, 512, 384});
    const size_t start = ScanDataStart(photo), otherStart = ScanDataStart(other);
    const size_t cut = start + (photo.size() - start) / 2;
    struct Case {
        const char* what;
        Bytes after;
        bool foreign;
    };
    const Case cases[] = {
        {"the photo's own data", Bytes(photo.begin() + long(cut), photo.end()), false},
        {"another photo's data", Bytes(other.begin() + long(otherStart + 3000), other.end()), true},
        {"zeros", Bytes(16384, 0), true},
    };
    ScanDecoder base(0, 0);
    base.Feed(photo.data(), cut);
    const ScanTotals before = base.Totals();
    ASSERT_GT(before.jumps, 100u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanDecoder d = base;
        d.Feed(c.after.data(), std::min<size_t>(c.after.size(), 4096));
        const ScanTotals after = d.Totals().Since(before);
        if (d.Break() == ScanBreak::none) {
            ASSERT_GT(after.jumps, 16u);
        }
        const bool jumps = after.MeanJump() > 3 * before.MeanJump();
        const bool full = after.FullShare() > 0.5;
        EXPECT_EQ(jumps || full || d.Break() != ScanBreak::none, c.foreign)
            << after.MeanJump() << " against " << before.MeanJump() << ", full " << after.FullShare();
    }
}

TEST(ScanDecoder, ResumesFromACheckpointAtAClusterBoundary) {
    for (const Encoding& e : {Encoding{}, Encoding{false, 1, 2}}) {
        const Bytes photo = Encode(e);
        const uint32_t cluster = 512;
        const ScanDecoder first = FeedAll(photo, 4096, cluster);
        ASSERT_TRUE(first.Ended());
        const auto& points = first.Checkpoints();
        ASSERT_GT(points.size(), 4u);
        for (const ScanCheckpoint& p : points) {
            const int64_t boundary = (p.imageOffset + cluster - 1) / cluster * cluster;
            EXPECT_LE(p.imageOffset, boundary);
            EXPECT_GT(p.imageOffset + int64_t(cluster), boundary);
        }
        const ScanCheckpoint point = points[points.size() / 2];
        // Going on from the checkpoint with the photo's own bytes ends it;
        // with random bytes it breaks.
        ScanDecoder again = first;
        again.Resume(point);
        again.Feed(photo.data() + point.imageOffset, photo.size() - size_t(point.imageOffset));
        again.Finish();
        EXPECT_EQ(again.Break(), ScanBreak::none) << ScanBreakText(again.Break());
        EXPECT_TRUE(again.Ended());
        Bytes noise(4096);
        std::mt19937 random(3);
        for (uint8_t& b : noise)
            b = uint8_t(random());
        ScanDecoder wrong = first;
        wrong.Resume(point);
        wrong.Feed(noise.data(), noise.size());
        EXPECT_NE(wrong.Break(), ScanBreak::none);
        EXPECT_LT(wrong.BreakOffset(), point.imageOffset + 512);
    }
}

TEST(ScanDecoder, GoesBackInsideAProgressiveScanWithItsMasksAsTheyWere) {
    // A progressive image keeps checkpoints in every scan. Going back to one
    // after other bytes were decoded (the masks of nonzero coefficients of
    // the blocks after it written), or trying bytes on a copy and making it
    // its original again, then feeding the image's own bytes ends the image
    // as decoding it whole does.
    for (const Encoding& e : {Encoding{true, 0, 3, 512, 384}, Encoding{true, 2, 4, 512, 384}}) {
        const Bytes photo = Encode(e);
        const uint32_t cluster = 512;
        const ScanDecoder whole = FeedAll(photo, 4096, cluster);
        ASSERT_TRUE(whole.Ended());
        std::mt19937 random(7);
        Bytes noise(2048);
        for (uint8_t& b : noise)
            b = uint8_t(random());
        std::set<int> scans;
        for (const ScanCheckpoint& point : whole.Checkpoints()) {
            if (point.scan == 0)
                continue;  // every scan after the first
            SCOPED_TRACE("scan " + std::to_string(point.scan) + " at " + std::to_string(point.imageOffset));
            ScanDecoder d(cluster, 0);
            d.Feed(photo.data(), std::min(size_t(point.imageOffset) + 700, photo.size()));
            if (d.ScansSeen() != point.scan + 1 || !d.InScan())
                continue;  // left the scan
            scans.insert(point.scan);
            // Past the point with noise, back, the photo's own bytes.
            ScanDecoder base = d;
            ASSERT_TRUE(d.Resume(point));
            d.Feed(noise.data(), noise.size());
            ASSERT_TRUE(d.Resume(point));
            d.Feed(photo.data() + point.imageOffset, photo.size() - size_t(point.imageOffset));
            d.Finish();
            EXPECT_TRUE(d.Ended()) << ScanBreakText(d.Break()) << " at " << d.BreakOffset();
            EXPECT_FALSE(d.Resume(point)) << "a scan it has left is not gone back to";
            // A copy that tried noise, made its base again.
            ScanDecoder trial = base;
            trial.Feed(noise.data(), noise.size());
            trial.RetryFrom(base);
            trial.Feed(noise.data() + 1000, noise.size() - 1000);
            trial.RetryFrom(base);
            trial.Feed(photo.data() + base.FedOffset(), photo.size() - size_t(base.FedOffset()));
            trial.Finish();
            EXPECT_TRUE(trial.Ended()) << ScanBreakText(trial.Break()) << " at " << trial.BreakOffset();
        }
        EXPECT_GE(scans.size(), 6u);
    }
}

TEST(ScanDecoder, StructureFaults) {
    const Bytes photo = Encode({false, 1, 2});
    const size_t start = ScanDataStart(photo);
    auto withByte = [&](size_t at, uint8_t value) {
        Bytes b = photo;
        b[at] = value;
        return b;
    };
    // The first restart marker of the data.
    size_t firstRestart = 0;
    for (size_t i = start; i + 1 < photo.size(); ++i)
        if (photo[i] == 0xFF && photo[i + 1] == 0xD0) {
            firstRestart = i;
            break;
        }
    ASSERT_GT(firstRestart, 0u);
    Bytes early(photo.begin(), photo.begin() + long(start + 100));
    early.push_back(0xFF);
    early.push_back(0xD9);
    Bytes extra(photo.begin(), photo.end() - 2);
    extra.insert(extra.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
    struct Case {
        const char* what;
        Bytes bytes;
        ScanBreak why;
    };
    const Case cases[] = {
        {"restart marker of the wrong number", withByte(firstRestart + 1, 0xD3), ScanBreak::restartOutOfSequence},
        {"end of image before the last block", early, ScanBreak::endedEarly},
        {"data after the last block", extra, ScanBreak::pastLastBlock},
        {"cut off", Bytes(photo.begin(), photo.begin() + long(start + 300)), ScanBreak::endedEarly},
        {"arithmetic coding", {0xFF, 0xD8, 0xFF, 0xC9, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0}, ScanBreak::unsupported},
        {"a scan before its frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0}, ScanBreak::misplacedMarker},
        {"a table of more codes than its lengths hold",
         {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x16, 0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3},
         ScanBreak::badSegment},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanDecoder d = FeedAll(c.bytes, 4096);
        EXPECT_EQ(d.Break(), c.why) << ScanBreakText(d.Break()) << " at " << d.BreakOffset();
        EXPECT_FALSE(d.Ended());
    }
}

TEST(ScanDecoder, SureToBreakOnlyWhereFeedingBreaks) {
    // A candidate's bytes are passed over unread only when feeding them
    // would break the image: a restart marker that is not the one due, or
    // another marker before the scan's blocks can have been coded. Where it
    // is sure, feeding breaks; the photo's own bytes never make it sure.
    const Bytes photo = Encode({false, 1, 2});
    const Bytes plain = Encode({});  // no restart markers
    const size_t start = ScanDataStart(photo);
    const size_t mid = start + 300;
    auto filler = [](size_t n, std::initializer_list<std::pair<size_t, Bytes>> put) {
        Bytes b(n, 0x55);
        for (const auto& p : put)
            std::copy(p.second.begin(), p.second.end(), b.begin() + long(p.first));
        return b;
    };
    size_t stuffed = 0;  // just past the first byte of a stuffed 0xFF 0x00
    size_t restart = 0;  // the first restart marker after mid
    for (size_t i = mid; i + 1 < photo.size(); ++i) {
        if (stuffed == 0 && photo[i] == 0xFF && photo[i + 1] == 0x00)
            stuffed = i + 1;
        if (restart == 0 && photo[i] == 0xFF && photo[i + 1] >= 0xD0 && photo[i + 1] <= 0xD7)
            restart = i;
    }
    ASSERT_GT(stuffed, 0u);
    ASSERT_GT(restart, 0u);
    const uint8_t due = photo[restart + 1];
    const uint8_t other = uint8_t(0xD0 + (due - 0xD0 + 3) % 8);
    // A fill byte before the restart marker due, at its place.
    Bytes filled(photo.begin() + long(restart - 1), photo.begin() + long(restart + 512));
    filled[0] = 0xFF;
    struct Case {
        const char* what;
        const Bytes& source;
        size_t fed;   // bytes of the source fed first
        Bytes next;   // then these
        bool sure;
        bool photo;   // the next bytes are the source's own: feeding them never breaks
    };
    const Case cases[] = {
        {"the photo's own next bytes", photo, mid, Bytes(photo.begin() + long(mid), photo.begin() + long(mid + 512)), false,
         true},
        {"the photo's last bytes, its end among them", photo, photo.size() - 40, Bytes(photo.end() - 40, photo.end()), false,
         true},
        {"another image's header", photo, mid, filler(512, {{0, {0xFF, 0xD8, 0xFF, 0xE0}}}), true, false},
        {"a table marker in noise", photo, mid, filler(512, {{200, {0xFF, 0xC4}}}), true, false},
        {"the end of the image long before its last block", photo, mid, filler(64, {{20, {0xFF, 0xD9}}}), true, false},
        {"stuffed bytes and the restart marker due", photo, mid,
         filler(512, {{10, {0xFF, 0x00}}, {100, {0xFF, due}}, {300, {0xFF, 0xD9}}}), false, false},
        {"a restart marker of another number", photo, mid, filler(512, {{10, {0xFF, 0x00}}, {100, {0xFF, other}}}), true,
         false},
        {"a restart marker where there are none", plain, ScanDataStart(plain) + 300, filler(512, {{100, {0xFF, 0xD0}}}),
         true, false},
        {"fill bytes before the restart marker due", photo, restart, filled, false, true},
        {"a marker's first byte last", photo, mid, filler(64, {{63, {0xFF}}}), false, false},
        {"after the first byte of a stuffed pair", photo, stuffed,
         Bytes(photo.begin() + long(stuffed), photo.begin() + long(stuffed + 64)), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanDecoder d;
        d.Feed(c.source.data(), c.fed);
        ASSERT_EQ(d.Break(), ScanBreak::none);
        EXPECT_EQ(d.SureToBreak(c.next.data(), c.next.size()), c.sure);
        d.Feed(c.next.data(), c.next.size());
        if (c.sure) {
            EXPECT_NE(d.Break(), ScanBreak::none);
        }
        if (c.photo) {
            EXPECT_EQ(d.Break(), ScanBreak::none) << ScanBreakText(d.Break());
        }
    }
    // Noise with markers here and there: every piece it is sure of breaks
    // the image when fed, from places all through the scan.
    std::mt19937 random(9);
    int sure = 0;
    for (int round = 0; round < 400; ++round) {
        const size_t fed = start + size_t(random()) % (photo.size() - start - 2);
        Bytes next(512);
        for (uint8_t& b : next)
            b = random() % 16 == 0 ? 0xFF : uint8_t(random());
        ScanDecoder d;
        d.Feed(photo.data(), fed);
        if (d.Break() != ScanBreak::none || !d.SureToBreak(next.data(), next.size()))
            continue;
        ++sure;
        d.Feed(next.data(), next.size());
        EXPECT_NE(d.Break(), ScanBreak::none) << "fed " << fed;
    }
    EXPECT_GT(sure, 100);
}

TEST(ScanDecoder, AScanEndsOnlyAfterTheFewestBitsItsBlocksLeftTake) {
    // Fed a few bytes at a time, a progressive photo's decoder is asked at
    // every stop how many bits the rest of its scan takes at the least; the
    // bytes up to the scan's end marker must hold them. In a DC refinement
    // (one bit a block) the count is exact, so somewhere the bytes left hold
    // barely more than it asks.
    for (const Encoding& e : {Encoding{true, 0, 3, 512, 384}, Encoding{true, 2, 5, 320, 200}}) {
        const Bytes photo = Encode(e);
        auto scanEnd = [&](size_t from) {
            for (size_t i = from; i + 1 < photo.size(); ++i)
                if (photo[i] == 0xFF && photo[i + 1] != 0x00 && photo[i + 1] != 0xFF &&
                    !(photo[i + 1] >= 0xD0 && photo[i + 1] <= 0xD7))
                    return i;
            return photo.size();
        };
        ScanDecoder d(0, 0);
        size_t counted = 0;
        uint64_t leastSlack = UINT64_MAX;
        for (size_t at = 0; at < photo.size(); at += 5) {
            d.Feed(photo.data() + at, std::min<size_t>(5, photo.size() - at));
            const uint64_t least = d.LeastBitsToScanEnd();
            if (least == 0)
                continue;
            ++counted;
            const size_t fed = std::min(at + 5, photo.size());
            const uint64_t bits = 8 * uint64_t(scanEnd(fed) - fed);
            ASSERT_GE(bits, least) << "fed " << fed;
            leastSlack = std::min(leastSlack, bits - least);
        }
        EXPECT_TRUE(d.Ended());
        EXPECT_GT(counted, photo.size() / 20);
        EXPECT_LT(leastSlack, 8u);
    }
    // Nothing is told of a sequential image, or of a decoder not in a scan.
    const Bytes baseline = Encode({false, 0, 1});
    ScanDecoder d(0, 0);
    d.Feed(baseline.data(), baseline.size() / 2);
    EXPECT_EQ(d.LeastBitsToScanEnd(), 0u);
    ScanDecoder header(0, 0);
    header.Feed(baseline.data(), 20);
    EXPECT_EQ(header.LeastBitsToScanEnd(), 0u);
}

TEST(ScanDecoder, PassingOverAnUnreadSegmentEndsAsFeedingIt) {
    // Inside a segment the decoder does not look at (a comment), its bytes
    // may be passed over unread: the image ends as when they are fed.
    const Bytes photo = Encode({});
    Bytes commented(photo.begin(), photo.begin() + 2);
    const std::string text(3000, 'c');
    commented.insert(commented.end(), {0xFF, 0xFE, uint8_t((text.size() + 2) >> 8), uint8_t(text.size() + 2)});
    commented.insert(commented.end(), text.begin(), text.end());
    commented.insert(commented.end(), photo.begin() + 2, photo.end());
    const ScanDecoder whole = FeedAll(commented, commented.size());
    ASSERT_TRUE(whole.Ended());
    for (size_t fed : {size_t(6), size_t(700), size_t(3005)}) {
        SCOPED_TRACE("fed " + std::to_string(fed));
        ScanDecoder d;
        d.Feed(commented.data(), fed);
        EXPECT_EQ(d.BytesUnread(), 3006 - fed);
        const uint64_t pass = d.BytesUnread() > 1 ? d.BytesUnread() - 1 : 0;
        d.Pass(pass);
        EXPECT_EQ(d.FedOffset(), int64_t(fed + pass));
        d.Feed(commented.data() + fed + pass, commented.size() - fed - pass);
        d.Finish();
        EXPECT_TRUE(d.Ended()) << ScanBreakText(d.Break()) << " at " << d.BreakOffset();
        EXPECT_EQ(d.EndOffset(), whole.EndOffset());
        EXPECT_EQ(d.McusDecoded(), whole.McusDecoded());
    }
    ScanDecoder scan;
    scan.Feed(photo.data(), ScanDataStart(photo) + 10);
    EXPECT_EQ(scan.BytesUnread(), 0u) << "inside a scan every byte is looked at";
}

TEST(ScanDecoder, SkimmedFromAScansEndItEndsWhereverDecodingEnds) {
    // The search for a progressive image's next piece refuses candidates
    // whose structure ahead cannot end the image (EndsAhead): skimmed from
    // the marker where the scan being decoded would end, the photo's own
    // rest must end it fully refined, from any place in any scan; another
    // photo's rest from the end of a scan of another kind never does, nor
    // does that of a photo of another size from the end of a scan of the
    // same kind where a scan it decodes follows.
    struct Photo {
        Bytes bytes;
        std::vector<size_t> dataStarts, dataEnds;  // each scan's entropy-coded data
    };
    auto layout = [](Bytes bytes) {
        Photo p{std::move(bytes), {}, {}};
        const Bytes& b = p.bytes;
        for (size_t i = 0; i + 3 < b.size(); ++i) {
            if (b[i] != 0xFF || b[i + 1] != 0xDA)
                continue;
            size_t at = i + 2 + (size_t(b[i + 2]) << 8 | b[i + 3]);
            p.dataStarts.push_back(at);
            while (!(b[at] == 0xFF && b[at + 1] != 0x00 && b[at + 1] != 0xFF && (b[at + 1] < 0xD0 || b[at + 1] > 0xD7)))
                ++at;
            p.dataEnds.push_back(at);
            i = at - 1;
        }
        return p;
    };
    auto skimmed = [](const Bytes& ours, size_t fed, const Bytes& rest, size_t from) {
        ScanDecoder d;
        d.Feed(ours.data(), fed);
        EXPECT_TRUE(d.InScan());
        d.Skim();
        d.Feed(rest.data() + from, rest.size() - from);
        d.Finish();
        return d.Ended() && d.Break() == ScanBreak::none && d.FullyRefined();
    };
    for (const Encoding& e : {Encoding{true, 0, 3}, Encoding{true, 2, 4}}) {
        const Photo photo = layout(Encode(e));
        const Photo other = layout(Encode({true, 0, 7}));
        const Photo smaller = layout(Encode({true, 0, 7, 224, 160}));
        ASSERT_EQ(photo.dataStarts.size(), 10u);
        ASSERT_EQ(other.dataStarts.size(), 10u);
        for (size_t scan = 0; scan < 10; ++scan) {
            const size_t start = photo.dataStarts[scan], end = photo.dataEnds[scan];
            for (const size_t fed : {start, start + (end - start) / 3, end - 1}) {
                SCOPED_TRACE("restarts " + std::to_string(e.restartRows) + ", scan " + std::to_string(scan) +
                             ", fed " + std::to_string(fed));
                EXPECT_TRUE(skimmed(photo.bytes, fed, photo.bytes, end));
                for (size_t theirs = 0; theirs < 10; ++theirs) {
                    if (theirs != scan) {
                        EXPECT_FALSE(skimmed(photo.bytes, fed, other.bytes, other.dataEnds[theirs])) << theirs;
                    }
                }
            }
        }
        // The scans after each of these decode (a refinement of what the
        // skimmed scan coded would be skimmed too).
        for (const size_t scan : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(6), size_t(7)}) {
            SCOPED_TRACE("a smaller photo after scan " + std::to_string(scan));
            const size_t start = photo.dataStarts[scan];
            EXPECT_FALSE(skimmed(photo.bytes, start + 5, smaller.bytes, smaller.dataEnds[scan]));
        }
    }
}

}  // namespace salvora
