/*
 * Builds a disk-like byte image with JPEGs at recorded offsets, has ewfacquire turn it into a
 * segment set, and works out which images stay clear of given ranges. The media comes from a
 * member initialiser; SetUp then finds the tool, writes the raw file and makes the set, in that
 * order, because ewfacquire reads the raw file from disk.
 */
#include "EvidenceFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/filename.h>

#include "ProgramRun.h"

namespace salvora {

std::string EwfAcquirePath()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        // Without a further colon the end is the string's length, which makes the last folder an
        // ordinary entry. For "/a:/b" the entries are 0 to 2 and 3 to 5, then at becomes 6 and the
        // loop ends. Empty entries are skipped below.
        const size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/ewfacquire";
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return std::string();
}

EvidenceMedia MakeEvidenceMedia(size_t size)
{
    const std::vector<Bytes> fixtures = {FixtureBytes("baseline.jpg"), FixtureBytes("exif_thumbnail.jpg"),
                                         FixtureBytes("progressive.jpg"), FixtureBytes("restart.jpg"),
                                         FixtureBytes("restart_stuffed.jpg")};
    EvidenceMedia media;
    const size_t step = 150000;
    uint32_t seed = 11;
    // Stops once a whole step no longer fits below size. Each filler takes the next seed, so
    // fillers differ within the media but are the same on every run.
    for (size_t i = 0; media.bytes.size() + step < size; ++i) {
        // Odd offsets: the images do not line up with sectors or chunks.
        const Bytes filler = Filler(step - 1 - (i * 37) % 500, seed++);
        media.bytes.insert(media.bytes.end(), filler.begin(), filler.end());
        const Bytes& image = fixtures[i % fixtures.size()];
        media.images.push_back(PlacedImage{static_cast<int64_t>(media.bytes.size()), image});
        media.bytes.insert(media.bytes.end(), image.begin(), image.end());
    }
    // The last image may reach past size, so the larger of the two lengths is rounded up. If the
    // images stay within 2,600,000 bytes, the result is 2,600,448, which is 5079 sectors.
    const size_t rounded = (std::max(size, media.bytes.size()) + 511) / 512 * 512;
    const Bytes tail = Filler(rounded - media.bytes.size(), seed);
    media.bytes.insert(media.bytes.end(), tail.begin(), tail.end());
    return media;
}

std::vector<wxString> MakeEvidenceSet(const wxString& raw, const wxString& base, const std::string& segmentSize,
                                      int chunkSectors)
{
    // Unattended mode (-u) keeps the tool from asking questions that nobody would answer in a test
    // run.
    std::vector<std::string> args = {"-u", "-q", "-f", "encase6", "-c", "fast", "-t", base.ToStdString()};
    if (!segmentSize.empty()) {
        args.push_back("-S");
        args.push_back(segmentSize);
    }
    if (chunkSectors != 0) {
        args.push_back("-b");
        args.push_back(std::to_string(chunkSectors));
    }
    args.push_back(raw.ToStdString());
    const ProgramResult made = RunProgram(EwfAcquirePath(), args, wxFileName(raw).GetPath());
    std::vector<wxString> segments;
    if (made.exitStatus != 0) {
        ADD_FAILURE() << "ewfacquire failed: " << made.out << made.err;
        return segments;
    }
    // Collects the segments in number order up to the first gap. Two digits reach E99 at most, as
    // the format goes on with letters after that.
    for (int n = 1; n < 100; ++n) {
        const wxString segment = wxString::Format("%s.E%02d", base, n);
        if (!wxFileName::FileExists(segment))
            break;
        segments.push_back(segment);
    }
    return segments;
}

std::vector<Bytes> ImagesOutside(const EvidenceMedia& media, const std::vector<MediaRange>& ranges)
{
    std::vector<Bytes> images;
    for (const PlacedImage& image : media.images) {
        const int64_t end = image.offset + static_cast<int64_t>(image.bytes.size());
        bool meets = false;
        // Both spans exclude their end. An image at 1000 with 200 bytes ends at 1200: a range
        // starting at 1200 leaves it in the list, one starting at 1199 removes it.
        for (const auto& range : ranges)
            meets = meets || (image.offset < range.offset + range.length && range.offset < end);
        if (!meets)
            images.push_back(image.bytes);
    }
    return images;
}

void EvidenceSetTest::SetUp()
{
    if (EwfAcquirePath().empty())
        GTEST_SKIP() << "ewfacquire (ewf-tools) is not installed";
    WriteFileBytes(folder.Path("disk.raw"), media.bytes);
    segments = MakeEvidenceSet(folder.Path("disk.raw"), folder.Path("disk"), "1MiB");
    // A failed ewfacquire returns an empty list, so it stops the test here as well.
    ASSERT_EQ(segments.size(), 3u);
}

}  // namespace salvora
