// Whole runs with rejoining on, over a made-up disk of 4 KiB clusters that
// holds photos stored in pieces.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Bytes.h"
#include "DfxmlCheck.h"
#include "EngineRun.h"
#include "FileBytes.h"
#include "FragmentDisk.h"
#include "TempFolder.h"
#include "TestPictures.h"

namespace salvora {

namespace {

// The numbered outputs, in order (the report beside them is not one).
std::vector<Bytes> OutputsOf(const TempFolder& folder) {
    std::vector<Bytes> outputs;
    for (const std::string& name : folder.Files())
        if (name.rfind("out", 0) == 0)
            outputs.push_back(ReadFileBytes(folder.Path(name)));
    return outputs;
}

Bytes RunsRead(const Bytes& input, const ImageRecord& record) {
    Bytes out;
    for (const ByteRun& run : record.runs)
        out.insert(out.end(), input.begin() + run.inputOffset, input.begin() + run.inputOffset + long(run.length));
    return out;
}

}  // namespace

TEST(FragmentRun, PhotosInPiecesComeBackByteForByteAndTheReportListsThePieces) {
    TempFolder folder;
    const FragmentDisk disk = MakeFragmentDisk();
    WriteFileBytes(folder.Path("disk.img"), disk.bytes);
    struct Case {
        const char* what;
        uint32_t cluster;
        bool completeOnly;
    };
    const Case cases[] = {
        {"cluster size given", 4096, false},
        {"cluster size found from the headers", 0, false},
        {"complete only", 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder out;
        ExtractionSettings settings;
        settings.fragments = true;
        settings.clusterSize = c.cluster;
        settings.completeOnly = c.completeOnly;
        settings.reportPath = out.Path("report.xml");
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        const std::vector<Bytes> outputs = OutputsOf(out);
        ASSERT_EQ(outputs.size(), disk.photos.size());
        for (size_t i = 0; i < outputs.size(); ++i)
            EXPECT_TRUE(outputs[i] == disk.photos[i]) << "output " << i + 1 << ": " << outputs[i].size() << " bytes for "
                                                      << disk.photos[i].size() << "; " << r.records[i].fragmentNote;
        EXPECT_EQ(r.counters.rejoined, 2);
        EXPECT_NE(r.summary.Find("\nRejoined 2 images from pieces."), wxNOT_FOUND) << r.summary;
        ASSERT_EQ(r.records.size(), 3u);
        const int pieces[] = {2, 0, 2};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.records[i].rejoinedPieces, pieces[i]);
            EXPECT_EQ(r.records[i].runs.size(), pieces[i] ? size_t(pieces[i]) : 1u);
            EXPECT_EQ(RunsRead(disk.bytes, r.records[i]), disk.photos[i]) << "the runs read in order give the output";
        }
        EXPECT_EQ(r.records[0].fragmentNote, "rejoined from 2 pieces");
        EXPECT_EQ(r.records[2].runs[1].inputOffset, int64_t(60 * kFragmentCluster)) << "the second piece lies before";
        const std::string report = ReadBytes(out.Path("report.xml"));
        EXPECT_NE(report.find("<salvora:fragments pieces=\"2\""), std::string::npos);
        EXPECT_TRUE(ValidDfxml(out.Path("report.xml")));
    }

    // A search that reaches its bound writes the image as it lies and says why.
    {
        TempFolder out;
        ExtractionSettings settings;
        settings.fragments = true;
        settings.clusterSize = 4096;
        settings.fragmentTries = 1;
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        ASSERT_EQ(r.records.size(), 3u);
        EXPECT_EQ(r.counters.rejoined, 0);
        EXPECT_EQ(r.records[0].fragmentNote, "not rejoined: the search for its pieces reached its bound of 1 "
                                             "clusters tried");
        EXPECT_NE(OutputsOf(out)[0], disk.photos[0]);
        EXPECT_EQ(OutputsOf(out)[1], disk.photos[1]);
    }

    // Without rejoining, the same disk gives what it always gave: the first
    // photo runs into the text, the third into the noise after its piece.
    TempFolder plain;
    const RunResult r = RunOnFile(folder.Path("disk.img"), plain.Path("out"), ExtractionSettings());
    const std::vector<Bytes> outputs = OutputsOf(plain);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_NE(outputs[0], disk.photos[0]);
    EXPECT_EQ(outputs[1], disk.photos[1]);
    EXPECT_NE(outputs[2], disk.photos[2]);
    EXPECT_EQ(r.summary.Find("Rejoined"), wxNOT_FOUND);
}

TEST(FragmentRun, AProgressivePhotoInPiecesComesBackByteForByte) {
    // A progressive photo broken in its later scans: in two pieces with text
    // between them, and in four (the third stored before the second, which is
    // two clusters long), with text, noise and zeros between them. Rejoined
    // and recorded as a baseline one is.
    const Bytes photo = testpictures::Encode({true, 0, 5, 1024, 768});
    const size_t n = (photo.size() + kFragmentCluster - 1) / kFragmentCluster;
    std::string textLine;
    while (textLine.size() < 3 * kFragmentCluster)
        textLine += "Dear all, the minutes of Tuesday's meeting are attached. ";
    const Bytes text(textLine.begin(), textLine.begin() + long(3 * kFragmentCluster));
    struct Piece {
        size_t from, to;  // the photo's clusters
        size_t at;        // where it lies on the disk, in clusters
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;  // in the photo's order
        std::vector<std::pair<size_t, Bytes>> gaps;  // (cluster, bytes) put over the noise
    };
    const Case cases[] = {
        {"two pieces", {{0, 10, 4}, {10, n, 17}}, {{14, text}}},
        {"four pieces",
         {{0, 10, 4}, {10, 12, 17 + (n - 16) + 1}, {12, n - 4, 17}, {n - 4, n, 17 + (n - 16) + 1 + 2 + 2}},
         {{14, text}, {17 + (n - 16) + 1 + 2, Bytes(2 * kFragmentCluster, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes disk((n + 40) * kFragmentCluster);
        std::mt19937 random(9);
        for (uint8_t& byte : disk)
            byte = uint8_t(random());
        for (const auto& gap : c.gaps)
            std::copy(gap.second.begin(), gap.second.end(), disk.begin() + long(gap.first * kFragmentCluster));
        for (const Piece& p : c.pieces)
            std::copy(photo.begin() + long(p.from * kFragmentCluster),
                      photo.begin() + long(std::min(photo.size(), p.to * kFragmentCluster)),
                      disk.begin() + long(p.at * kFragmentCluster));
        TempFolder folder;
        WriteFileBytes(folder.Path("disk.img"), disk);
        for (const bool completeOnly : {false, true}) {
            SCOPED_TRACE(completeOnly ? "complete only" : "plain");
            TempFolder out;
            ExtractionSettings settings;
            settings.fragments = true;
            settings.clusterSize = 4096;
            settings.completeOnly = completeOnly;
            settings.reportPath = out.Path("report.xml");
            const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
            ASSERT_EQ(r.records.size(), 1u);
            EXPECT_EQ(r.records[0].fragmentNote, "rejoined from " + std::to_string(c.pieces.size()) + " pieces");
            EXPECT_EQ(r.counters.rejoined, 1);
            ASSERT_EQ(OutputsOf(out).size(), 1u);
            EXPECT_TRUE(OutputsOf(out)[0] == photo);
            EXPECT_EQ(RunsRead(disk, r.records[0]), photo) << "the runs read in order give the output";
        }
    }
}

}  // namespace salvora
