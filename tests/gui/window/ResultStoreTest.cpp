// The records the results window keeps of a run, packed: every fact the
// window shows comes back as it went in, whatever its form, and a record
// costs a small fixed amount of memory, not a full record's.

#include <malloc.h>

#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "ResultStore.h"
#include "ResultsModel.h"

namespace salvora {

namespace {

// A bare record whose offset and length both follow from its number, so facts swapped between two
// records show up as a mismatch: number 3 gives offset 3000 and length 103. Number 0, used for
// images without a file, gives offset 0 and length 100.
ImageRecord Kept(int number, const wxString& name)
{
    ImageRecord r;
    r.number = number;
    r.name = name;
    r.fate = ImageFate::Kept;
    r.headerOffset = 1000 * int64_t(number);
    r.length = 100 + uint64_t(number);
    r.complete = true;
    return r;
}

// A record as a run with a report leaves it: hashes, frame, camera, date, one run.
ImageRecord Reported(int number)
{
    ImageRecord r = Kept(number, wxString::Format("/cases/disk/pic%05d.jpg", number));
    // The number in lower-case hexadecimal, padded to the full digit count of a real hash, so
    // every record's hashes differ: 20000 ends the SHA-256 in 4e20 and, times 7, the MD5 in 222e0.
    r.sha256 = wxString::Format("%064x", number);
    r.md5 = wxString::Format("%032x", number * 7);
    r.facts.hasFrame = true;
    r.facts.width = 4000;
    r.facts.height = 3000;
    r.facts.components = 3;
    r.facts.cameraMake = "Salvora Optics";
    // Four models take turns, so a long run repeats its camera texts, as a real one does.
    r.facts.cameraModel = wxString::Format("SV-%d", number % 4);
    // Days stay within 1 to 28, which every month has, so the date is always a valid one. Number
    // 20000 gives 2024:02:09 08:20:33.
    r.facts.exifDateTimeOriginal = wxString::Format("2024:02:%02d %02d:%02d:%02d", 1 + number % 28, number % 24,
                                                    number % 60, (number / 60) % 60);
    r.runs = {ByteRun{r.headerOffset, r.length, 0}};
    return r;
}

// Compares a record as it went in with what the store gives out. Most checks carry on after a
// mismatch, and each prints the case's text, since the line number alone would not tell which
// record failed.
void ExpectGivenBack(const ImageRecord& in, const ResultRecord& out, const char* what)
{
    EXPECT_EQ(out.name, in.name) << what;
    EXPECT_EQ(out.number, in.number) << what;
    EXPECT_EQ(out.headerOffset, in.headerOffset) << what;
    EXPECT_EQ(out.length, in.length) << what;
    EXPECT_EQ(out.complete, in.complete) << what;
    EXPECT_EQ(out.stoppedAtMax, in.stoppedAtMax) << what;
    // The packed side is compared by a flag, not by the fate itself: of the fates a kept record
    // can have here, only a failed write needs telling apart.
    EXPECT_EQ(out.writeFailed, in.fate == ImageFate::WriteFailed) << what;
    EXPECT_EQ(out.decodes, in.decodes) << what;
    EXPECT_EQ(out.hasFrame, in.facts.hasFrame) << what;
    EXPECT_EQ(out.width, in.facts.width) << what;
    EXPECT_EQ(out.height, in.facts.height) << what;
    EXPECT_EQ(out.components, in.facts.components) << what;
    EXPECT_EQ(out.progressive, in.facts.progressive) << what;
    // Joining with a space and then stripping both ends covers a missing part: an empty make with
    // "  Lone Model " must come back as "Lone Model", and two empty parts as empty text.
    EXPECT_EQ(out.camera, (in.facts.cameraMake + " " + in.facts.cameraModel).Strip(wxString::both)) << what;
    EXPECT_EQ(out.taken, in.facts.exifDateTimeOriginal) << what;
    EXPECT_EQ(out.sha256, in.sha256) << what;
    EXPECT_EQ(out.md5, in.md5) << what;
    EXPECT_EQ(out.embeddedIn, in.embeddedIn) << what;
    EXPECT_EQ(out.duplicateOf, in.duplicateOf) << what;
    EXPECT_EQ(out.runCount, in.runs.size()) << what;
    // The full number of runs is kept even where the list is cut short. This check must be fatal,
    // because the loop below indexes the input by the output's size.
    ASSERT_EQ(out.runs.size(), std::min(in.runs.size(), ResultStore::kListedRuns)) << what;
    for (size_t i = 0; i < out.runs.size(); ++i) {
        EXPECT_EQ(out.runs[i].inputOffset, in.runs[i].inputOffset) << what << " run " << i;
        EXPECT_EQ(out.runs[i].length, in.runs[i].length) << what << " run " << i;
        EXPECT_EQ(out.runs[i].outputOffset, in.runs[i].outputOffset) << what << " run " << i;
    }
}

}  // namespace

// Adds one record of each form, then reads back those expected to be kept. Items are numbered in
// the order added, without the cases not kept, so new cases put before the existing ones shift the
// fixed item numbers used at the end.
TEST(ResultStoreTest, GivesBackEveryFactShown)
{
    const struct {
        const char* what;
        ImageRecord record;
        bool kept;
    } cases[] = {
        {"plain, no report", Kept(1, "/out/pic00001.jpg"), true},
        {"with a report", Reported(2), true},
        {"segmented, more runs than listed",
         [] {
             ImageRecord r = Kept(3, "/out/pic00003.jpg");
             // Pieces of 4096 bytes, 8192 apart in the input but end to end in the output. Run 199
             // thus starts at 1630208 in the input and 815104 in the file.
             for (uint64_t i = 0; i < 250; ++i)
                 r.runs.push_back(ByteRun{int64_t(i * 8192), 4096, i * 4096});
             return r;
         }(),
         true},
        {"embedded, apart, a duplicate",
         [] {
             ImageRecord r = Reported(4);
             r.name = "/out/embedded/pic00004.jpg";
             r.apart = true;
             r.embeddedIn = 2;
             r.duplicateOf = 1;
             return r;
         }(),
         true},
        {"a name not made from its number, not ASCII", Kept(5, wxString::FromUTF8("/out/b\xC3\xA4" "d name 7.jpg")), true},
        {"a name UTF-8 cannot carry", Kept(6, wxString("/out/") + wxUniChar(0xD800) + "x00006.jpg"), true},
        {"hashes not in lower-case hexadecimal",
         [] {
             // Packing two digits into a byte would lose the capitals of the first and has no
             // place for the odd third digit of the second; both must still come back exactly.
             ImageRecord r = Kept(7, "/out/pic00007.jpg");
             r.sha256 = "ABCDEF";
             r.md5 = "abc";
             return r;
         }(),
         true},
        {"cut off at the maximum, written in part, does not decode",
         [] {
             ImageRecord r = Kept(8, "/out/pic00008.jpg");
             r.complete = false;
             r.stoppedAtMax = true;
             // A failed write still makes an item, unlike an image that was not written at all.
             r.fate = ImageFate::WriteFailed;
             r.decodes = DecodeVerdict::DoesNotDecode;
             return r;
         }(),
         true},
        {"only a camera model, progressive, grey",
         [] {
             ImageRecord r = Kept(9, "/out/pic00009.jpg");
             r.facts.cameraModel = "  Lone Model ";
             r.facts.hasFrame = true;
             r.facts.progressive = true;
             r.facts.components = 1;
             return r;
         }(),
         true},
        {"rejected", [] { ImageRecord r = Kept(0, ""); r.fate = ImageFate::Rejected; return r; }(), false},
        {"no file made", [] { ImageRecord r = Kept(10, "/out/pic00010.jpg"); r.fate = ImageFate::NotWritten; return r; }(), false},
        {"report only",
         [] {
             // The fate stays Kept here, so the fate alone does not decide: a name that only would
             // have been used has no file behind it.
             ImageRecord r = Kept(10, "/out/pic00010.jpg");
             r.wouldBeName = true;
             return r;
         }(),
         false},
    };

    ResultStore store;
    // Points into the table above, which must outlive it. The addresses also serve to find each
    // case's text again.
    std::vector<const ImageRecord*> kept;
    for (const auto& c : cases) {
        store.Add(c.record);
        if (c.kept)
            kept.push_back(&c.record);
    }
    // Every record added counts as judged, all 12, while only the 9 kept ones become items.
    EXPECT_EQ(store.Judged(), std::size(cases));
    ASSERT_EQ(store.Items(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const char* what = nullptr;
        for (const auto& c : cases)
            if (&c.record == kept[i])
                what = c.what;
        ExpectGivenBack(*kept[i], store.Record(i), what);
        EXPECT_EQ(store.Name(i), kept[i]->name) << what;
        EXPECT_EQ(store.Taken(i), std::string(kept[i]->facts.exifDateTimeOriginal.utf8_str())) << what;
    }

    // What the grid and the details pane make of them.
    const ResultsModel model(store);
    EXPECT_EQ(model.Mark(0), "complete");
    // Item 7 is also cut off, but the verdict that it does not decode takes precedence in the
    // mark.
    EXPECT_EQ(model.Mark(7), "did not decode");
    EXPECT_EQ(model.Width(1), 4000);
    EXPECT_EQ(model.Height(1), 3000);
    const wxString segmented = DetailsText(model.Record(2), 0, 0, model.Preview(2));
    EXPECT_TRUE(segmented.Contains("Byte runs (250):\n  input 0, 4096 bytes, at 0 in the file\n")) << segmented;
    // Run 199 is the last one listed, so 200 are shown and 50 of the 250 are left to the report.
    EXPECT_TRUE(segmented.Contains("  input 1630208, 4096 bytes, at 815104 in the file\n  ... 50 more in the report\n"))
        << segmented;
}

// A long run's records stay small: measured on the heap, a record as a run
// with a report leaves it (hashes, date, camera, frame, one byte run) costs
// under 200 bytes, a small part of the full record it was made from.
TEST(ResultStoreTest, ARecordCostsUnder200Bytes)
{
    constexpr int kRecords = 20000;
    // Heap bytes in use before the store exists. The temporary records are freed again before the
    // next reading, so the difference is what the store holds on to.
    size_t before = mallinfo2().uordblks;
    ResultStore store;
    for (int number = 1; number <= kRecords; ++number)
        store.Add(Reported(number));
    const size_t packed = mallinfo2().uordblks - before;
    if (packed == 0)
        GTEST_SKIP() << "the allocator does not report its use here";

    // A new starting point, taken while the store is still alive, so that its memory cancels out
    // of the second difference.
    before = mallinfo2().uordblks;
    std::vector<ImageRecord> full;
    // Growing step by step could leave spare capacity, which would make the full records look
    // dearer than they are.
    full.reserve(kRecords);
    for (int number = 1; number <= kRecords; ++number)
        full.push_back(Reported(number));
    const size_t unpacked = mallinfo2().uordblks - before;

    const double perRecord = double(packed) / kRecords;
    std::cout << "bytes per record: packed " << perRecord << ", full " << double(unpacked) / kRecords << "\n";
    EXPECT_LT(perRecord, 200.0);
    // The second bound is relative: the packed records must take less than a third of the full
    // ones.
    EXPECT_LT(packed * 3, unpacked);
    ASSERT_EQ(store.Items(), size_t(kRecords));
    ExpectGivenBack(Reported(kRecords), store.Record(kRecords - 1), "the last");
}

}  // namespace salvora

namespace salvora {

// Records judged and not kept are listed after the kept ones with their
// reason and facts, without a name; past the bound they are only counted.
TEST(ResultStoreTest, RecordsNotKeptAreListedUpToTheBound)
{
    ResultStore store;
    store.Add(Reported(1));
    ImageRecord duplicate = Reported(2);
    // The name set by Reported is left in place, so the empty name checked below shows that the
    // store drops it.
    duplicate.fate = ImageFate::Rejected;
    duplicate.number = 0;
    duplicate.reason = "duplicate of image 1";
    duplicate.duplicateOf = 1;
    store.Add(duplicate);
    ImageRecord silent = Kept(0, "");
    silent.fate = ImageFate::Rejected;  // no reason: counted only
    store.Add(silent);
    ASSERT_EQ(store.Items(), 1u);
    ASSERT_EQ(store.NotKept(), 1u);
    // Records not kept follow the kept ones in the numbering; with one kept item, the first of
    // them is item 1.
    const ResultRecord r = store.Record(1);
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(r.reason, "duplicate of image 1");
    EXPECT_TRUE(r.name.empty());
    EXPECT_EQ(r.headerOffset, duplicate.headerOffset);
    EXPECT_EQ(r.taken, duplicate.facts.exifDateTimeOriginal);
    EXPECT_EQ(store.Name(0), Reported(1).name);

    ImageRecord small = Kept(0, "");
    small.fate = ImageFate::Rejected;
    small.reason = "shorter than the minimum size";
    // The duplicate already takes one place in the list, so the last six of these find it full.
    for (size_t i = 0; i < ResultStore::kListedNotKept + 5; ++i)
        store.Add(small);
    EXPECT_EQ(store.NotKept(), ResultStore::kListedNotKept);
    EXPECT_EQ(store.NotKeptCounted(), ResultStore::kListedNotKept + 6);
    // One kept, the duplicate, the silent one and the bound plus 5 small ones make the bound plus
    // 8. The count above leaves out the kept and the silent record, hence plus 6.
    EXPECT_EQ(store.Judged(), ResultStore::kListedNotKept + 8);

    // The store is moved from here and must not be read afterwards. The model has all listed
    // records as items, but its starting view has a row only for the kept one.
    const ResultsModel model(std::move(store));
    EXPECT_EQ(model.Items(), 1 + ResultStore::kListedNotKept);
    EXPECT_EQ(model.Rows(), 1u);
}

}  // namespace salvora
