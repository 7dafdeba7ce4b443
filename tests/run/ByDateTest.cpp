/*
 * Runs the extraction with each way of naming by date over a disk image built in memory, then
 * compares the names, bytes and file times in the output folder with what was laid in. The dated
 * pictures are copies of one camera fixture whose date and model text are patched in place. One
 * test takes a mix of dated and undated pictures past a file that already holds the first name;
 * the other gives hundreds of pictures the same second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

#include "DfxmlCheck.h"
#include "EngineRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

// Loaded at the first call and kept until the program ends, so the tables below can hold pointers
// to it.
const Bytes& Baseline() { static const Bytes b = FixtureBytes("baseline.jpg"); return b; }
const Bytes& Camera() { static const Bytes b = FixtureBytes("exif_camera.jpg"); return b; }

// The camera fixture with another text of the same length in place of one of its own.
Bytes With(const Bytes& image, const std::string& from, const std::string& to)
{
    // Works on a copy and changes the first occurrence only. The new text must be no longer than
    // the old, since the bytes are written over what stands there; an equal length also leaves the
    // lengths and offsets stored in the file true.
    Bytes b = image;
    const auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
    EXPECT_NE(at, b.end()) << from;
    // When the text is missing the check above has already failed the test, and copying to end()
    // would write past the buffer.
    if (at != b.end())
        std::copy(to.begin(), to.end(), at);
    return b;
}

Bytes Dated(const std::string& date, const std::string& model = "SV-1 Fixture")
{
    // The default model replaces the text with itself, so a call with only a date changes nothing
    // else.
    return With(With(Camera(), "2024:02:29 23:59:58", date), "SV-1 Fixture", model);
}

time_t Local(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t {};
    // The tm fields count years from 1900 and months from 0: May 2024 is 124 and 4.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // With -1 mktime works out itself whether summer time applies. A 0 would put the May and June
    // times an hour off in zones that have it.
    t.tm_isdst = -1;
    return mktime(&t);
}

time_t ModifiedAt(const wxString& path)
{
    struct stat st {};
    // If stat fails the check reports the path, and the zeroed struct makes the result 0.
    EXPECT_EQ(::stat(path.fn_str(), &st), 0) << path;
    return st.st_mtime;
}

}  // namespace

TEST(ByDate, KeptImagesAreNamedAfterTheirDateAndNothingIsOverwritten)
{
    const Bytes may = Dated("2024:05:01 07:08:09");
    // Same second as the picture above but another model, so the two compete for one name unless
    // sorted by camera. The slash cannot stand in a folder name and is expected as an underscore.
    const Bytes mayOther = Dated("2024:05:01 07:08:09", "SV-2/Fixture");
    const Bytes june = Dated("2023:06:30 21:00:01");
    const Bytes zeros = Dated("0000:00:00 00:00:00");
    // Like the zeros above, a date field that is present but names no real moment (month 13, day
    // 45, hour 99). Both belong with the undated pictures.
    const Bytes nonsense = Dated("2024:13:45 99:99:99");
    TempFolder folder;
    // The order gives the numbers in the undated names: the baseline is the third picture, the
    // zeros the fifth and the nonsense date the sixth.
    WriteFileBytes(folder.Path("disk.img"), Concat({Filler(500, 1), may, Filler(40, 2), june, Filler(40, 3),
                                                    Baseline(), Filler(40, 4), mayOther, Filler(40, 5), zeros,
                                                    Filler(40, 6), nonsense, Filler(40, 7)}));
    struct Case {
        ByDate how;
        // A null pointer marks the earlier run's file, whose content is checked separately. In
        // this order "-2.jpg" comes before ".jpg", as '-' sorts before '.'.
        std::vector<std::pair<std::string, const Bytes*>> files;  // sorted by name
    };
    // Where the names collide depends on the folder. In Plain the earlier file holds the name, so
    // the May pictures get -2 and -3. In Day they share a new folder, so the first gets the bare
    // name and the second -2. In Camera each has its own folder and neither needs a suffix.
    const Case cases[] = {
        {ByDate::Plain,
         {{"2023-06-30_21-00-01.jpg", &june},
          {"2024-05-01_07-08-09-2.jpg", &may},  // the first name stood there already
          {"2024-05-01_07-08-09-3.jpg", &mayOther},
          {"2024-05-01_07-08-09.jpg", nullptr},
          {"undated/out00003.jpg", &Baseline()},
          {"undated/out00005.jpg", &zeros},
          {"undated/out00006.jpg", &nonsense}}},
        {ByDate::Day,
         {{"2023-06-30/2023-06-30_21-00-01.jpg", &june},
          {"2024-05-01/2024-05-01_07-08-09-2.jpg", &mayOther},
          {"2024-05-01/2024-05-01_07-08-09.jpg", &may},
          {"2024-05-01_07-08-09.jpg", nullptr},
          {"undated/out00003.jpg", &Baseline()},
          {"undated/out00005.jpg", &zeros},
          {"undated/out00006.jpg", &nonsense}}},
        {ByDate::Camera,
         {{"2024-05-01_07-08-09.jpg", nullptr},
          {"SV-1 Fixture/2023-06-30_21-00-01.jpg", &june},
          {"SV-1 Fixture/2024-05-01_07-08-09.jpg", &may},
          {"SV-2_Fixture/2024-05-01_07-08-09.jpg", &mayOther},
          {"undated/out00003.jpg", &Baseline()},
          {"undated/out00005.jpg", &zeros},
          {"undated/out00006.jpg", &nonsense}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        // A new folder for each case, so that names taken in one do not push up the suffixes in
        // the next.
        TempFolder out;
        // A file of an earlier run stands at the first name a photo would take.
        out.Write("2024-05-01_07-08-09.jpg", "earlier");
        ExtractionSettings settings;
        settings.byDate = c.how;
        settings.reportPath = out.Path("report.xml");
        const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
        std::vector<std::string> names = out.Files();
        // The report lies in the same folder but is no picture, so it leaves the list before the
        // comparison.
        names.erase(std::remove(names.begin(), names.end(), "report.xml"), names.end());
        std::vector<std::string> expected;
        for (const auto& [name, bytes] : c.files)
            expected.push_back(name);
        // The whole list is compared, so a file left under its numbered name outside "undated"
        // fails the test just as a missing one does.
        EXPECT_EQ(names, expected);
        for (const auto& [name, bytes] : c.files) {
            if (bytes) {
                EXPECT_EQ(ReadFileBytes(out.Path(name)), *bytes) << name;
            }
        }
        EXPECT_EQ(out.Read("2024-05-01_07-08-09.jpg"), "earlier");
        EXPECT_EQ(r.counters.filesExtracted, 6);
        // The file times are the moments taken; the report names the final names.
        for (const ImageRecord& record : r.records) {
            // A numbered name may remain only under "undated"; a record of a dated picture must
            // carry the name it ended up with.
            EXPECT_FALSE(record.name.Contains("/out0000") && !record.name.Contains("/undated/")) << record.name;
            if (record.name.Contains("2023-06-30_21-00-01")) {
                EXPECT_EQ(ModifiedAt(record.name), Local(2023, 6, 30, 21, 0, 1));
            }
            // The name is matched without its ending, so suffixed files such as "-2.jpg" are
            // checked too: the suffix must not alter the time.
            if (record.name.Contains("2024-05-01_07-08-09")) {
                EXPECT_EQ(ModifiedAt(record.name), Local(2024, 5, 1, 7, 8, 9));
            }
        }
        const std::string report = out.Read("report.xml");
        EXPECT_NE(report.find("undated/out00003.jpg</filename>"), std::string::npos);
        EXPECT_NE(report.find("2023-06-30_21-00-01.jpg</filename>"), std::string::npos);
        EXPECT_TRUE(ValidDfxml(out.Path("report.xml")));
    }
}

TEST(ByDate, ManyPhotosOfOneSecondEachGetTheirOwnName)
{
    const Bytes photo = Camera();
    std::vector<Bytes> parts;
    for (int i = 0; i < 400; ++i) {
        parts.push_back(photo);
        // Two zero bytes keep neighbouring pictures apart.
        parts.push_back(Bytes{0, 0});
    }
    Bytes input;
    for (const Bytes& p : parts)
        input.insert(input.end(), p.begin(), p.end());
    TempFolder folder;
    WriteFileBytes(folder.Path("disk.img"), input);
    TempFolder out;
    ExtractionSettings settings;
    settings.byDate = ByDate::Plain;
    const RunResult r = RunOnFile(folder.Path("disk.img"), out.Path("out"), settings);
    EXPECT_EQ(r.counters.filesExtracted, 400);
    const std::vector<std::string> names = out.Files();
    // Had one picture overwritten another, fewer than 400 files would be left, even with the
    // counter above at 400.
    ASSERT_EQ(names.size(), 400u);
    EXPECT_TRUE(out.Has("2024-02-29_23-59-58.jpg"));
    // The first picture takes the bare name and the second gets -2, so the 400th ends in -400 with
    // no number skipped.
    EXPECT_TRUE(out.Has("2024-02-29_23-59-58-400.jpg"));
}

}  // namespace salvora
