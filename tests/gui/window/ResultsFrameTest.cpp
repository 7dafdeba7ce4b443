// The results window without a run: records made here for files written
// here. Thumbnails appear, the filter and the orders, the details pane, and
// what would be opened (the launcher seam stands in for the desktop).

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "DuplicateFinder.h"
#include "EventPump.h"
#include "FileBytes.h"
#include "FilterDialog.h"
#include "Launcher.h"
#include "LogCapture.h"
#include "PreviewFrame.h"
#include "ResultsFrame.h"
#include "ResultsGrid.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "ThumbnailCache.h"
#include "ThumbnailDecoder.h"

namespace salvora {

namespace {

std::string CutOffProgressive()
{
    const std::string progressive = ReadFixture("progressive.jpg");
    return progressive.substr(0, progressive.size() / 2);
}

// A start of image and a frame header, then nothing the library can read.
std::string Undecodable()
{
    return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, '\0');
}

ImageRecord Record(int number, const wxString& path, int64_t offset, bool complete, uint64_t length)
{
    ImageRecord r;
    r.number = number;
    r.name = path;
    r.headerOffset = offset;
    r.complete = complete;
    r.length = length;
    r.fate = ImageFate::Kept;
    return r;
}

class ResultsWindow : public ::testing::Test {
protected:
    TempFolder folder;
    std::vector<ImageRecord> records;  ///< what the run would have handed over
    RunResults results;
    ResultsFrame* frame = nullptr;
    std::vector<wxString> launched;

    void SetUp() override
    {
        SetLauncher([this](const wxString& path) {
            launched.push_back(path);
            return true;
        });
        // Numbers, sizes, offsets and dates in different orders.
        const std::string files[] = {ReadFixture("baseline.jpg"), CutOffProgressive(), Undecodable(),
                                     ReadFixture("exif_camera.jpg")};
        const int64_t offsets[] = {9000, 100, 5000, 20000};
        const bool complete[] = {true, false, true, true};
        for (int i = 0; i < 4; ++i) {
            const wxString path = folder.Write(wxString::Format("pic%05d.jpg", i + 1), files[i]);
            records.push_back(Record(i + 1, path, offsets[i], complete[i], files[i].size()));
        }
        records[3].facts.hasFrame = true;
        records[3].facts.width = 16;
        records[3].facts.height = 12;
        records[3].facts.exifDateTimeOriginal = "2024:02:29 23:59:58";
        records[3].facts.cameraMake = "Salvora Optics";
        records[3].facts.cameraModel = "SV-1 Fixture";
        records[3].sha256 = "ab12";
        records[3].runs = {ByteRun{20000, 662, 0}};
        records[0].facts.exifDateTimeOriginal = "2020:01:01 00:00:00";
        // Judged and not kept: counted, not shown.
        ImageRecord rejected = Record(0, "", 700, false, 10);
        rejected.fate = ImageFate::Rejected;
        records.insert(records.begin() + 1, rejected);
        results.outputFolder = folder.Path();
    }
    void TearDown() override
    {
        SetLauncher({});
        if (frame)
            frame->Destroy();
        PumpFor(50);
    }
    void Open()
    {
        for (const ImageRecord& record : records)
            results.records.Add(record);
        frame = new ResultsFrame(nullptr, results);
        frame->Show();
        ASSERT_TRUE(PumpUntil([this] { return frame->IsShownOnScreen(); }, 3000));
    }
    // The numbers of the images in the order shown.
    std::vector<int> Shown() const
    {
        std::vector<int> numbers;
        for (size_t row = 0; row < frame->model.Rows(); ++row)
            numbers.push_back(frame->model.Record(frame->model.ItemAt(row)).number);
        return numbers;
    }
    void Choose(wxChoice* box, int selection)
    {
        box->SetSelection(selection);
        wxCommandEvent event(wxEVT_CHOICE, box->GetId());
        event.SetEventObject(box);
        event.SetInt(selection);
        box->GetEventHandler()->ProcessEvent(event);
    }
    void Key(int code)
    {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(frame->grid);
        frame->grid->GetEventHandler()->ProcessEvent(key);
    }
};

}  // namespace

TEST_F(ResultsWindow, ThumbnailsAppearAndMarkEachImage)
{
    Open();
    EXPECT_EQ(frame->GetTitle(), "Salvora - Recovered images");
    EXPECT_EQ(frame->model.Rows(), 4u);
    EXPECT_EQ(frame->model.Judged(), 5u);
    ThumbnailCache& cache = frame->grid->Cache();
    // Pictures for the three that decode (the cut-off one grey-filled), none for the fourth.
    ASSERT_TRUE(PumpUntil([&] { return cache.Find(0) && cache.Find(1) && cache.Find(3); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return frame->model.Preview(2) == PreviewState::DoesNotDecode; }, 10000));
    EXPECT_EQ(cache.Find(2), nullptr);
    EXPECT_EQ(cache.Find(0)->GetWidth(), 48);  // smaller than the picture box: not enlarged
    EXPECT_EQ(cache.Find(0)->GetHeight(), 32);

    const struct {
        size_t item;
        const char* caption;
        const char* shot;  ///< the line of the date taken and camera, when known
    } captions[] = {{0, "pic00001.jpg\n1.43 KiB\n48 x 32\ncomplete", "2020:01:01 00:00:00"},
                    {1, "pic00002.jpg\n568 B\n40 x 30\ncut off", nullptr},
                    {2, "pic00003.jpg\n304 B\n? x ?\ndid not decode", nullptr},
                    {3, "pic00004.jpg\n662 B\n16 x 12\ncomplete", "2024:02:29 23:59:58"}};
    for (const auto& c : captions) {
        wxString caption = c.caption;
        if (c.shot)
            caption += "\n" + TakenText(c.shot);
        if (c.item == 3)
            caption += ", Salvora Optics SV-1 Fixture";
        EXPECT_EQ(frame->grid->CaptionOf(c.item), caption) << c.item;
    }
}

// Each Show choice keeps what its words say: the marks under the thumbnails
// (once the thumbnails have been tried) and the embedded images.
TEST_F(ResultsWindow, FilterAndOrders)
{
    records[4].embeddedIn = 1;
    Open();
    ASSERT_TRUE(PumpUntil([this] { return frame->model.Preview(2) == PreviewState::DoesNotDecode; }, 10000));
    ASSERT_TRUE(PumpUntil([this] { return frame->model.Width(1) > 0; }, 10000));  // the pixels of the cut-off one
    const struct {
        int filter, sort;
        std::vector<int> numbers;
    } views[] = {
        {0, 0, {1, 2, 3, 4}},  // by number
        {0, 1, {3, 2, 4, 1}},  // by size: 304, 568, 662, 1462
        {0, 2, {2, 3, 1, 4}},  // by offset: 100, 5000, 9000, 20000
        {0, 3, {1, 4, 2, 3}},  // by date, those without one last, by number
        {0, 4, {1, 4, 2, 3}},  // largest first
        {0, 5, {4, 1, 2, 3}},  // newest first, those without a date still last
        {0, 6, {1, 2, 4, 3}},  // most pixels first: 48x32, 40x30, 16x12, none
        {1, 0, {1, 4}},        // decodes: not the complete one that does not
        {2, 0, {3}},           // did not decode
        {3, 0, {2}},           // cut off
        {4, 0, {4}},           // embedded
        {1, 1, {4, 1}},
    };
    for (const auto& v : views) {
        Choose(frame->filterBox, v.filter);
        Choose(frame->sortBox, v.sort);
        EXPECT_EQ(frame->filterBox->GetString(v.filter), wxString(v.filter == 0 ? "All images"
                                                                  : v.filter == 1 ? "Decodes"
                                                                  : v.filter == 2 ? "Did not decode"
                                                                  : v.filter == 3 ? "Cut off"
                                                                                  : "Embedded"));
        EXPECT_EQ(Shown(), v.numbers) << "filter " << v.filter << " sort " << v.sort;
        EXPECT_EQ(frame->grid->GetRowCount(), ResultsGrid::kStepsPerLine * ((v.numbers.size() +
                                                                             frame->grid->Columns() - 1) /
                                                                            frame->grid->Columns()));
        for (size_t row = 0; row < frame->model.Rows(); ++row) {
            const wxString mark = frame->model.Mark(frame->model.ItemAt(row));
            if (v.filter == 1) {
                EXPECT_EQ(mark, "complete");
            } else if (v.filter == 2) {
                EXPECT_EQ(mark, "did not decode");
            }
        }
    }
    EXPECT_TRUE(frame->countText->GetLabel().StartsWith("2 of 4 images shown; 5 headers judged"))
        << frame->countText->GetLabel();
}

TEST_F(ResultsWindow, DetailsOfTheSelectedImage)
{
    Open();
    EXPECT_TRUE(frame->detailsBox->GetValue().StartsWith("Select an image"));
    frame->grid->SelectRow(3);
    const wxString details = frame->detailsBox->GetValue();
    for (const wxString& fact : {wxString("Offset in input: 20000 (0x4E20)"), wxString("Size: 662 bytes"),
                                 wxString("Dimensions: 16 x 12"), wxString("Camera: Salvora Optics SV-1 Fixture"),
                                 "Taken: " + TakenText("2024:02:29 23:59:58"), wxString("SHA-256: ab12"),
                                 wxString("Byte runs (1):\n  input 20000, 662 bytes, at 0 in the file")})
        EXPECT_TRUE(details.Contains(fact)) << fact << "\n" << details;
    EXPECT_FALSE(details.Contains("2024:02:29")) << details;
    // Without a report there are no hashes or runs: say where they come from.
    frame->grid->SelectRow(1);
    EXPECT_TRUE(frame->detailsBox->GetValue().Contains("tick \"Write a report\""));
    EXPECT_TRUE(frame->detailsBox->GetValue().Contains("before its end-of-image marker (cut off)"));
    // The selection survives a new order, and goes when the filter hides it.
    Choose(frame->sortBox, 1);
    ASSERT_LT(frame->grid->SelectedRow(), frame->model.Rows());
    EXPECT_EQ(frame->model.ItemAt(frame->grid->SelectedRow()), 1u);
    EXPECT_TRUE(frame->detailsBox->GetValue().Contains("before its end-of-image marker (cut off)"));
    Choose(frame->filterBox, 4);
    EXPECT_EQ(frame->grid->SelectedRow(), frame->model.Rows());
}

// The window keeps a size where the grid stays beside the details pane, the
// columns share the whole width, the grid has the focus, and Esc and Ctrl+W
// close the window.
TEST_F(ResultsWindow, LayoutFocusAndClosingKeys)
{
    Open();
    PumpFor(100);
    EXPECT_EQ(wxWindow::FindFocus(), frame->grid);
    frame->SetSize(300, 200);
    PumpFor(100);
    EXPECT_GE(frame->GetSize().x, frame->GetMinSize().x);
    EXPECT_LT(frame->grid->GetRect().GetRight(), frame->detailsBox->GetRect().GetLeft());
    EXPECT_GT(frame->grid->GetSize().y, 100);
    frame->SetSize(1000, 680);
    PumpFor(100);
    const int width = frame->grid->GetClientSize().x;
    EXPECT_GT(frame->grid->Columns() * frame->grid->CellWidth(), width - frame->grid->Columns());
    EXPECT_LE(frame->grid->Columns() * frame->grid->CellWidth(), width);

    const struct {
        int key;
        int modifiers;
    } closers[] = {{WXK_ESCAPE, wxMOD_NONE}, {'W', wxMOD_CONTROL}};
    for (const auto& closer : closers) {
        if (!frame) {
            frame = new ResultsFrame(nullptr, RunResults{});
            frame->Show();
            ASSERT_TRUE(PumpUntil([this] { return frame->IsShownOnScreen(); }, 3000));
        }
        frame->grid->SetFocus();
        wxUIActionSimulator sim;
        // Without a window manager the keys go to the window under the pointer.
        sim.MouseMove(frame->grid->GetScreenRect().GetPosition() + wxPoint(20, 20));
        PumpFor(50);
        wxWeakRef<ResultsFrame> open(frame);
        sim.Char(closer.key, closer.modifiers);
        EXPECT_TRUE(PumpUntil([&open] { return !open || open->IsBeingDeleted(); }, 3000)) << closer.key;
        frame = nullptr;
        PumpFor(50);
    }
}

// One notch of the wheel moves the grid by a part of a line of thumbnails.
TEST_F(ResultsWindow, TheWheelScrollsAPartOfALine)
{
    for (int number = 5; number <= 80; ++number)
        records.push_back(Record(number, folder.Path("missing.jpg"), number * 1000, true, 10));
    Open();
    PumpFor(100);
    ASSERT_EQ(frame->grid->ScrolledPixels(), 0);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    wheel.SetEventObject(frame->grid);
    frame->grid->GetEventHandler()->ProcessEvent(wheel);
    PumpFor(50);
    EXPECT_GT(frame->grid->ScrolledPixels(), 0);
    EXPECT_LT(frame->grid->ScrolledPixels(), frame->grid->LineHeight());
}

// Enter and a double-click open the preview (the system viewer is in the
// right-click menu); the buttons open the folder and the report.
TEST_F(ResultsWindow, OpeningAnImageTheFolderAndTheReport)
{
    results.reportPath = folder.Write("pic-report.xml", "<dfxml/>");
    Open();
    Choose(frame->sortBox, 2);  // by offset: 2, 3, 1, 4
    frame->grid->SelectRow(0);
    Key(WXK_RIGHT);
    Key(WXK_RETURN);
    ASSERT_TRUE(frame->preview);
    EXPECT_EQ(frame->preview->Item(), 2u);  // pic00003
    Key(WXK_END);
    Key(WXK_NUMPAD_ENTER);
    EXPECT_EQ(frame->preview->Item(), 3u);  // pic00004, in the same preview
    frame->preview->Destroy();
    PumpFor(50);

    // A double-click on the first cell.
    wxMouseEvent twice(wxEVT_LEFT_DCLICK);
    twice.SetPosition(wxPoint(20, 20));
    twice.SetEventObject(frame->grid);
    frame->grid->GetEventHandler()->ProcessEvent(twice);
    ASSERT_TRUE(frame->preview);
    EXPECT_EQ(frame->preview->Item(), 1u);  // pic00002
    EXPECT_TRUE(launched.empty());

    for (wxButton* button : {frame->openFolderButton, frame->openReportButton}) {
        ASSERT_TRUE(button->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], folder.Path());
    EXPECT_EQ(launched[1], folder.Path("pic-report.xml"));
}

// The right-click menu: open, show in folder, copy path, copy offset.
TEST_F(ResultsWindow, RightClickMenuOpensShowsAndCopies)
{
    Open();
    std::unique_ptr<wxMenu> menu(frame->ItemMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 5u);
    const auto clipboard = [] {
        wxString text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        return text;
    };
    frame->DoItemCommand(3, ResultsFrame::kOpenImage);
    frame->DoItemCommand(3, ResultsFrame::kShowInFolder);
    EXPECT_EQ(launched, (std::vector<wxString>{folder.Path("pic00004.jpg"), folder.Path()}));
    frame->DoItemCommand(3, ResultsFrame::kCopyPath);
    EXPECT_EQ(clipboard(), folder.Path("pic00004.jpg"));
    frame->DoItemCommand(3, ResultsFrame::kCopyOffset);
    EXPECT_EQ(clipboard(), "20000");
}

TEST_F(ResultsWindow, CancelledRunsAreTitledSoAndAMissingReportCannotBeOpened)
{
    results.cancelled = true;
    results.reportPath = folder.Path("never-written.xml");
    Open();
    EXPECT_EQ(frame->GetTitle(), "Salvora - Recovered images (extraction cancelled)");
    EXPECT_FALSE(frame->openReportButton->IsEnabled());
}

// The cache holds no more pictures than its capacity however many are asked
// for, and what is asked for last replaces what still waits.
TEST(ThumbnailCacheTest, HoldsAtMostItsCapacity)
{
    TempFolder folder;
    const wxString path = folder.Write("a.jpg", ReadFixture("baseline.jpg"));
    wxEvtHandler sink;
    size_t events = 0;
    sink.Bind(wxEVT_THREAD, [&events](wxThreadEvent&) { ++events; }, 7);
    ThumbnailCache cache(&sink, 7, 3, 16);
    std::vector<ThumbnailCache::Job> jobs;
    for (size_t i = 0; i < 10; ++i)
        jobs.push_back({i, path});
    cache.Want(jobs);
    size_t collected = 0;
    ASSERT_TRUE(PumpUntil([&] {
        collected += cache.Collect().size();
        return collected == 10;
    }));
    EXPECT_EQ(cache.Size(), 3u);
    // The last three made are the ones kept, each 16 pixels on its longer edge.
    for (size_t i = 7; i < 10; ++i) {
        ASSERT_TRUE(cache.Find(i)) << i;
        EXPECT_EQ(cache.Find(i)->GetWidth(), 16);
        EXPECT_EQ(cache.Find(i)->GetHeight(), 10);
    }
    EXPECT_FALSE(cache.Find(0));
    // Found again: the least recently used goes first.
    cache.Find(7);
    cache.Want({{20, path}});
    ASSERT_TRUE(PumpUntil([&] { return cache.Collect().size() == 1; }));
    EXPECT_TRUE(cache.Find(7));
    EXPECT_FALSE(cache.Find(8));
}

// The scaled decoding: the proportions kept, a cut-off image still pictured,
// anything the library cannot read refused without a word on standard error.
// A picture of every kind; of a cut-off image, or one the library gives up
// on after its rows, what decodes is kept and marked partial.
TEST(ThumbnailDecoderTest, ScaledPicturesOfEveryKind)
{
    TempFolder folder;
    const std::string baseline = ReadFixture("baseline.jpg");
    // The scan whole, then a second frame header where the end marker was:
    // a fatal error for the library once every row is out.
    const std::string secondFrame = baseline.substr(0, baseline.size() - 2) + std::string("\xFF\xC0\x00\x0B", 4) +
                                    std::string(9, '\x01');
    const struct {
        const char* name;
        std::string bytes;
        bool decoded, partial;
        int imageWidth, imageHeight, width, height;
    } cases[] = {
        {"baseline", baseline, true, false, 48, 32, 24, 16},
        {"progressive", ReadFixture("progressive.jpg"), true, false, 40, 30, 24, 18},
        {"cut off", CutOffProgressive(), true, true, 40, 30, 24, 18},
        {"grey", ReadFixture("exif_camera.jpg"), true, false, 16, 12, 16, 12},
        {"fatal after the rows", secondFrame, false, true, 48, 32, 24, 16},
        {"undecodable", Undecodable(), false, false, 0, 0, 0, 0},
        {"empty", "", false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Thumbnail t = MakeThumbnail(folder.Write(c.name, c.bytes), 24);
        EXPECT_EQ(t.decoded, c.decoded) << c.name;
        EXPECT_EQ(t.partial, c.partial) << c.name;
        EXPECT_EQ(t.imageWidth, c.imageWidth) << c.name;
        EXPECT_EQ(t.imageHeight, c.imageHeight) << c.name;
        EXPECT_EQ(t.width, c.width) << c.name;
        EXPECT_EQ(t.height, c.height) << c.name;
        EXPECT_EQ(t.rgb.size(), size_t(c.width) * c.height * 3) << c.name;
    }
    EXPECT_FALSE(MakeThumbnail(folder.Path("missing.jpg"), 24).decoded);
}

// An image the run found not to decode still gets the picture of what
// decodes, marked partial; its mark stays "did not decode".
TEST_F(ResultsWindow, WhatDecodesOfAnUndecodableImageIsShown)
{
    records[2].decodes = DecodeVerdict::DoesNotDecode;  // the cut-off progressive image
    Open();
    ThumbnailCache& cache = frame->grid->Cache();
    ASSERT_TRUE(PumpUntil([&] { return cache.Find(1) != nullptr; }, 10000));
    EXPECT_TRUE(frame->model.PartialPicture(1));
    EXPECT_EQ(frame->model.Mark(1), "did not decode");
    EXPECT_FALSE(frame->model.PartialPicture(0));
}

}  // namespace salvora

namespace salvora {

// The camera without the make said twice; the date as the locale writes
// dates (the C locale here: month/day/year), anything else as it was.
TEST(ResultTexts, CameraAndDate)
{
    const struct {
        const char *make, *model, *shown;
    } cameras[] = {{"Canon", "Canon EOS 5D Mark II", "Canon EOS 5D Mark II"},
                   {"NIKON CORPORATION", "NIKON D70", "NIKON CORPORATION NIKON D70"},
                   {"Salvora Optics", "SV-1", "Salvora Optics SV-1"},
                   {"", "SV-1", "SV-1"},
                   {"Apple", "", "Apple"}};
    for (const auto& c : cameras)
        EXPECT_EQ(CameraText(c.make, c.model), wxString(c.shown)) << c.make << " / " << c.model;
    const struct {
        const char *exif, *shown;
    } dates[] = {{"2019:05:02 12:25:00", "05/02/19 12:25:00"},
                 {"2019:13:02 12:25:00", "2019:13:02 12:25:00"},
                 {"    :  :     :  :  ", "    :  :     :  :  "},
                 {"2019:05:02 12:25:00x", "2019:05:02 12:25:00x"}};
    for (const auto& d : dates)
        EXPECT_EQ(TakenText(d.exif, "C"), wxString(d.shown)) << d.exif;
}

// Without xdg-open nothing can be opened: the message says what to install.
TEST(Launcher, WithoutXdgOpenNamesThePackage)
{
    TempFolder folder;
    wxString path;
    wxGetEnv("PATH", &path);
    wxSetEnv("PATH", folder.Path());
    LogCapture log;
    const bool opened = LaunchDefault(folder.Path());
    wxSetEnv("PATH", path);
    EXPECT_FALSE(opened);
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Contains("install the package xdg-utils")) << errors[0];
    EXPECT_TRUE(errors[0].EndsWith("\n" + folder.Path())) << errors[0];
}

// A single header judged is said in the singular.
TEST(ResultTexts, OneHeaderJudged)
{
    RunResults results;
    ImageRecord r;
    r.fate = ImageFate::Rejected;
    results.records.Add(r);
    auto* frame = new ResultsFrame(nullptr, std::move(results));
    EXPECT_EQ(frame->countText->GetLabel(), "0 of 0 images shown; 1 header judged");
    frame->Destroy();
    PumpFor(20);
}

}  // namespace salvora

namespace salvora {

namespace {

std::string Encoded(int width, int height, int seed)
{
    testpictures::Encoding e;
    e.width = width;
    e.height = height;
    e.seed = seed;
    const testpictures::Bytes bytes = testpictures::Encode(e);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<int> Numbers(const ResultsModel& model, const std::vector<size_t>& items)
{
    std::vector<int> numbers;
    for (size_t item : items)
        numbers.push_back(model.Record(item).number);
    return numbers;
}

}  // namespace

// The preview follows the grid's order with the keys, shows what decodes of
// a cut-off image marked partial, says when nothing decodes, and the grid's
// current image follows it.
TEST_F(ResultsWindow, PreviewMovesThroughTheViewWithTheKeys)
{
    Open();
    Choose(frame->sortBox, 2);  // by offset: 2, 3, 1, 4
    frame->grid->SelectRow(0);
    Key(WXK_RETURN);
    ASSERT_TRUE(frame->preview);
    PreviewFrame* preview = frame->preview;
    ASSERT_TRUE(PumpUntil([&] { return preview->Loaded(); }, 10000));
    EXPECT_EQ(preview->Item(), 1u);
    EXPECT_TRUE(preview->HasPicture());
    EXPECT_TRUE(preview->Partial());
    EXPECT_TRUE(preview->statusText->GetLabel().Contains("partial")) << preview->statusText->GetLabel();
    EXPECT_TRUE(preview->detailsBox->GetValue().Contains("before its end-of-image marker (cut off)"));

    const struct {
        int key;
        size_t item;  ///< shown after the key
        bool picture;
    } steps[] = {
        {WXK_RIGHT, 2, false},    // pic00003: nothing decodes
        {WXK_PAGEDOWN, 0, true},  // pic00001
        {WXK_RIGHT, 3, true},     // pic00004, the last
        {WXK_RIGHT, 3, true},     // stays at the end
        {WXK_HOME, 1, true},      {WXK_END, 3, true}, {WXK_LEFT, 0, true}, {WXK_PAGEUP, 2, false},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(preview->HandleKey(step.key, wxMOD_NONE));
        ASSERT_TRUE(PumpUntil([&] { return preview->Loaded(); }, 10000)) << step.key;
        EXPECT_EQ(preview->Item(), step.item) << step.key;
        EXPECT_EQ(preview->HasPicture(), step.picture) << step.key;
        EXPECT_EQ(frame->model.ItemAt(frame->grid->SelectedRow()), step.item) << step.key;
        EXPECT_TRUE(preview->GetTitle().StartsWith(wxString::Format("pic%05d.jpg", int(step.item) + 1)));
        preview->canvas->Update();  // painted without harm, picture or not
    }
    EXPECT_TRUE(preview->statusText->GetLabel().Contains("No picture")) << preview->statusText->GetLabel();
    EXPECT_TRUE(preview->HandleKey(WXK_ESCAPE, wxMOD_NONE));
    EXPECT_TRUE(PumpUntil([&] { return !frame->preview; }, 3000));
}

// Fit, 100 %, in and out (the buttons, the keys, Ctrl and the wheel); once
// the picture is larger than the window the arrows pan it instead of moving
// to the next image.
TEST_F(ResultsWindow, PreviewZoomsAndPans)
{
    records[1].name = folder.Write("pic00002.jpg", Encoded(1600, 1200, 3));
    records[1].length = 0;
    records[1].complete = true;
    Open();
    frame->OpenPreview(0);
    PreviewFrame* preview = frame->preview;
    ASSERT_TRUE(preview);
    PumpUntil([&] { return preview->IsShownOnScreen(); }, 3000);
    PumpFor(100);
    ASSERT_TRUE(PumpUntil([&] { return preview->Loaded(); }, 10000));
    EXPECT_EQ(preview->Scale(), 1.0);  // a small picture is fitted at its own size
    EXPECT_FALSE(preview->Pannable());
    preview->HandleKey(WXK_RIGHT, wxMOD_NONE);
    ASSERT_TRUE(PumpUntil([&] { return preview->Loaded(); }, 10000));
    ASSERT_EQ(preview->Item(), 1u);
    const wxSize room = preview->canvas->GetClientSize();
    const double fit = std::min(room.x / 1600.0, room.y / 1200.0);
    EXPECT_TRUE(preview->Fitting());
    EXPECT_NEAR(preview->Scale(), fit, 1e-9);
    EXPECT_FALSE(preview->Pannable());

    const auto click = [](wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    };
    click(preview->actualButton);
    EXPECT_EQ(preview->Scale(), 1.0);
    EXPECT_FALSE(preview->Fitting());
    ASSERT_TRUE(preview->Pannable());
    const wxPoint centred = preview->PanOffset();
    EXPECT_GT(centred.x, 0);  // 100 % keeps the centre in view
    preview->HandleKey(WXK_RIGHT, wxMOD_NONE);
    preview->HandleKey(WXK_DOWN, wxMOD_NONE);
    EXPECT_EQ(preview->Item(), 1u);  // panned, not moved on
    EXPECT_GT(preview->PanOffset().x, centred.x);
    EXPECT_GT(preview->PanOffset().y, centred.y);
    preview->canvas->Update();

    click(preview->zoomInButton);
    EXPECT_NEAR(preview->Scale(), 1.25, 1e-9);
    preview->HandleKey('-', wxMOD_NONE);
    EXPECT_NEAR(preview->Scale(), 1.0, 1e-9);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.m_controlDown = true;
    wheel.SetEventObject(preview->canvas);
    preview->canvas->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_NEAR(preview->Scale(), 1.25, 1e-9);
    click(preview->zoomOutButton);
    click(preview->zoomOutButton);
    EXPECT_NEAR(preview->Scale(), 0.8, 1e-9);
    preview->HandleKey('0', wxMOD_NONE);
    EXPECT_TRUE(preview->Fitting());
    EXPECT_NEAR(preview->Scale(), fit, 1e-9);
    EXPECT_EQ(preview->PanOffset(), wxPoint());
    // Fitted again, Right moves to the next image.
    preview->HandleKey(WXK_RIGHT, wxMOD_NONE);
    EXPECT_EQ(preview->Item(), 2u);
}

// Click, Shift+click, Ctrl+click, Ctrl+A and Shift with the arrows: the
// selection is a set of images, kept across a change of order.
TEST_F(ResultsWindow, SeveralImagesAreSelected)
{
    Open();
    const auto click = [this](size_t row, bool shift, bool control) {
        const size_t columns = size_t(frame->grid->Columns());
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(int(row % columns) * frame->grid->CellWidth() + 20,
                                 int(row / columns) * frame->grid->LineHeight() + 20));
        down.m_shiftDown = shift;
        down.m_controlDown = control;
        down.SetEventObject(frame->grid);
        frame->grid->GetEventHandler()->ProcessEvent(down);
    };
    const auto key = [this](int code, int modifiers) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_shiftDown = modifiers & wxMOD_SHIFT;
        event.m_controlDown = modifiers & wxMOD_CONTROL;
        event.SetEventObject(frame->grid);
        frame->grid->GetEventHandler()->ProcessEvent(event);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<int> selected;
    } steps[] = {
        {"click", [&] { click(1, false, false); }, {2}},
        {"shift+click", [&] { click(3, true, false); }, {2, 3, 4}},
        {"ctrl+click off", [&] { click(2, false, true); }, {2, 4}},
        {"ctrl+click on", [&] { click(0, false, true); }, {1, 2, 4}},
        {"shift+click from the last ctrl+click", [&] { click(2, true, false); }, {1, 2, 3}},
        {"ctrl+a", [&] { key('A', wxMOD_CONTROL); }, {1, 2, 3, 4}},
        {"click", [&] { click(2, false, false); }, {3}},
        {"shift+right", [&] { key(WXK_RIGHT, wxMOD_SHIFT); }, {3, 4}},
        {"shift+left twice", [&] { key(WXK_LEFT, wxMOD_SHIFT); key(WXK_LEFT, wxMOD_SHIFT); }, {2, 3}},
        {"plain arrow", [&] { key(WXK_RIGHT, wxMOD_NONE); }, {3}},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(Numbers(frame->model, frame->grid->SelectedItems()), step.selected) << step.what;
        EXPECT_EQ(frame->grid->SelectedCount(), step.selected.size()) << step.what;
    }
    EXPECT_TRUE(frame->selectionText->GetLabel().StartsWith("1 selected"));
    key('A', wxMOD_CONTROL);
    Choose(frame->sortBox, 1);  // by size: 3, 2, 4, 1
    EXPECT_EQ(Numbers(frame->model, frame->grid->SelectedItems()), (std::vector<int>{3, 2, 4, 1}));
    Choose(frame->filterBox, 3);  // cut off: only 2 is shown, only 2 stays selected
    EXPECT_EQ(Numbers(frame->model, frame->grid->SelectedItems()), (std::vector<int>{2}));
    EXPECT_TRUE(frame->saveSelectedButton->IsEnabled());
}

// Copies, never moves, never over a file there; with a report, its records
// of the copies beside them.
TEST_F(ResultsWindow, SaveSelectedCopiesWithoutOverwriting)
{
    const wxString report = folder.Write(
        "pic-report.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\n<dfxml version='1.2.0'>\n  <metadata/>\n"
        "  <fileobject>\n    <filename>" + std::string(folder.Path("pic00001.jpg").utf8_string()) +
            "</filename>\n    <filesize>1</filesize>\n  </fileobject>\n"
        "  <fileobject>\n    <filename>" + std::string(folder.Path("pic00002.jpg").utf8_string()) +
            "</filename>\n  </fileobject>\n"
        "  <fileobject>\n    <filename>" + std::string(folder.Path("pic00004.jpg").utf8_string()) +
            "</filename>\n  </fileobject>\n  <rusage/>\n</dfxml>\n");
    results.reportPath = report;
    Open();
    const wxString target = folder.Path("chosen");
    folder.Write("chosen/pic00001.jpg", "already here");
    frame->grid->ClickRow(0, wxMOD_NONE);
    frame->grid->ClickRow(3, wxMOD_CONTROL);
    const std::string sources[] = {ReadBytes(folder.Path("pic00001.jpg")),
                                   ReadBytes(folder.Path("pic00004.jpg"))};

    ResultsFrame::SaveOutcome first = frame->SaveSelectedTo(target);
    EXPECT_TRUE(first.failed.empty());
    ASSERT_EQ(first.written, (std::vector<wxString>{target + "/pic00001 (2).jpg", target + "/pic00004.jpg"}));
    EXPECT_EQ(ReadBytes(target + "/pic00001.jpg"), "already here");
    EXPECT_EQ(ReadBytes(first.written[0]), sources[0]);
    EXPECT_EQ(ReadBytes(first.written[1]), sources[1]);
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), sources[0]);  // copied, not moved
    ASSERT_EQ(first.recordsFile, target + "/selected-report.xml");
    const std::string kept = ReadBytes(first.recordsFile);
    EXPECT_EQ(kept.find("pic00002"), std::string::npos) << kept;
    EXPECT_NE(kept.find("pic00001.jpg</filename>\n    <filesize>1</filesize>"), std::string::npos) << kept;
    EXPECT_NE(kept.find("pic00004.jpg"), std::string::npos) << kept;
    EXPECT_EQ(kept.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<dfxml version='1.2.0'>\n  <metadata/>\n", 0),
              0u);
    EXPECT_EQ(kept.substr(kept.size() - 9), "</dfxml>\n");

    // Again: new names for everything, the first copies untouched.
    ResultsFrame::SaveOutcome second = frame->SaveSelectedTo(target);
    EXPECT_EQ(second.written, (std::vector<wxString>{target + "/pic00001 (3).jpg", target + "/pic00004 (2).jpg"}));
    EXPECT_EQ(second.recordsFile, target + "/selected-report (2).xml");
    EXPECT_EQ(ReadBytes(first.written[0]), sources[0]);

    // A source gone: said, and no empty copy left behind.
    wxRemoveFile(folder.Path("pic00004.jpg"));
    const wxString other = folder.Path("other");
    wxMkdir(other);
    ResultsFrame::SaveOutcome third = frame->SaveSelectedTo(other);
    EXPECT_EQ(third.written, (std::vector<wxString>{other + "/pic00001.jpg"}));
    ASSERT_EQ(third.failed.size(), 1u);
    EXPECT_TRUE(third.failed[0].StartsWith(folder.Path("pic00004.jpg") + ": ")) << third.failed[0];
    EXPECT_FALSE(wxFileName::FileExists(other + "/pic00004.jpg"));
}

// Hidden images leave the grid and the count says so, until shown again.
TEST_F(ResultsWindow, HideAndShowAgain)
{
    Open();
    EXPECT_FALSE(frame->showHiddenButton->IsEnabled());
    frame->grid->ClickRow(1, wxMOD_NONE);
    frame->grid->ClickRow(2, wxMOD_SHIFT);
    const auto click = [](wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    };
    click(frame->hideButton);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(frame->countText->GetLabel().StartsWith("2 of 4 images shown; 5 headers judged; 2 hidden"))
        << frame->countText->GetLabel();
    EXPECT_EQ(frame->selectionText->GetLabel(), "1 selected; 2 hidden");
    EXPECT_EQ(frame->model.ItemAt(frame->grid->SelectedRow()), 3u);  // the next one left
    // Hidden whatever the order or filter; Delete hides too.
    Choose(frame->sortBox, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{4, 1}));
    Key(WXK_DELETE);
    EXPECT_EQ(Shown(), (std::vector<int>{1}));
    ASSERT_TRUE(frame->showHiddenButton->IsEnabled());
    click(frame->showHiddenButton);
    EXPECT_EQ(Shown(), (std::vector<int>{3, 2, 4, 1}));
    EXPECT_TRUE(frame->countText->GetLabel().StartsWith("4 of 4 images shown; 5 headers judged"));
    EXPECT_FALSE(frame->countText->GetLabel().Contains("hidden"));
    EXPECT_FALSE(frame->showHiddenButton->IsEnabled());
}

// The thumbnails' size: the grid lays out again, the pictures are made at
// the new size, and the current image stays selected and in view.
TEST_F(ResultsWindow, ThumbnailSizeKeepsTheSelectionInView)
{
    for (int number = 5; number <= 80; ++number)
        records.push_back(Record(number, folder.Path("missing.jpg"), number * 1000, true, 10));
    Open();
    PumpFor(100);
    frame->grid->SelectRow(60);
    const int columns = frame->grid->Columns();
    for (int choice : {4, 0, 2}) {
        Choose(frame->thumbnailSizeBox, choice);
        PumpFor(50);
        EXPECT_EQ(frame->grid->ThumbnailSide(), ResultsFrame::ThumbnailSides()[size_t(choice)]);
        EXPECT_EQ(frame->grid->SelectedRow(), 60u);
        EXPECT_EQ(frame->grid->SelectedCount(), 1u);
        const int top = int(60 / frame->grid->Columns()) * frame->grid->LineHeight() - frame->grid->ScrolledPixels();
        EXPECT_GE(top, 0) << choice;
        EXPECT_LE(top + frame->grid->LineHeight(), frame->grid->GetClientSize().y) << choice;
    }
    EXPECT_EQ(frame->grid->Columns(), columns);
    Choose(frame->thumbnailSizeBox, 4);
    EXPECT_LT(frame->grid->Columns(), columns);
    ThumbnailCache& cache = frame->grid->Cache();
    frame->grid->SelectRow(0);
    ASSERT_TRUE(PumpUntil([&] { return cache.Find(0) != nullptr; }, 10000));
    EXPECT_EQ(cache.Find(0)->GetWidth(), 48);  // smaller than 256: as it is
}

// What the filter dialog's fields take, and what they refuse.
TEST(FilterFields, ReadSizesPixelsAndDates)
{
    const struct {
        const char* text;
        bool ok;
        uint64_t value;
    } sizes[] = {{"1500", true, 1500},       {" 200 KiB ", true, 204800}, {"1.5 MiB", true, 1572864},
                 {"2M", true, 2097152},      {"1 GiB", true, 1073741824}, {"3 MB", true, 3000000},
                 {"0", true, 0},             {"1.5", false, 0},           {"abc", false, 0},
                 {"12 parsecs", false, 0},   {"-5", false, 0},            {"1.2.3 KiB", false, 0},
                 {"", false, 0},             {"99999999999 GiB", false, 0}};
    for (const auto& c : sizes) {
        uint64_t bytes = 7;
        EXPECT_EQ(ParseBytes(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.value) << c.text;
        }
    }
    const struct {
        const char* text;
        bool ok;
        uint64_t value;
    } pixels[] = {{"640x480", true, 307200}, {"640 X 480", true, 307200}, {"307200", true, 307200},
                  {"12 MP", true, 12000000}, {"0.3mp", true, 300000},     {"640x", false, 0},
                  {"640x480x2", false, 0},   {"1.5x2", false, 0},         {"lots", false, 0}};
    for (const auto& c : pixels) {
        uint64_t count = 7;
        EXPECT_EQ(ParsePixels(c.text, count), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(count, c.value) << c.text;
        }
    }
    const struct {
        const char* text;
        bool endOfDay, ok;
        const char* exif;
    } dates[] = {{"2019-05-02", false, true, "2019:05:02 00:00:00"},
                 {"2019-05-02", true, true, "2019:05:02 23:59:59"},
                 {"2019-05-02 12:25", false, true, "2019:05:02 12:25:00"},
                 {"2019-05-02 12:25", true, true, "2019:05:02 12:25:59"},
                 {"2019:05:02 12:25:07", false, true, "2019:05:02 12:25:07"},
                 {"2019-13-02", false, false, ""},
                 {"2019-05-02 25:00", false, false, ""},
                 {"2019-05:02", false, false, ""},
                 {"02/05/2019", false, false, ""},
                 {"2019-05-02 12", false, false, ""},
                 {"2019-05-02 12:25:07 and more", false, false, ""}};
    for (const auto& c : dates) {
        std::string exif;
        EXPECT_EQ(ParseTakenDate(c.text, c.endOfDay, exif), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(exif, c.exif) << c.text;
        }
    }
}

// The ranges narrow the Show choice's view: by size, pixels and date taken;
// an image without the fact a range asks for is left out while it is set.
TEST_F(ResultsWindow, RangesNarrowTheView)
{
    Open();
    ASSERT_TRUE(PumpUntil([this] { return frame->model.Width(1) > 0; }, 10000));  // the pixels of the cut-off one
    ASSERT_TRUE(PumpUntil([this] { return frame->model.Width(0) > 0; }, 10000));
    // Sizes 1462, 568, 304, 662; pixels 48x32, 40x30, none, 16x12; dates on 1 and 4.
    const struct {
        const char* what;
        ResultRanges ranges;
        int sort;
        std::vector<int> numbers;
    } views[] = {
        {"nothing set", ResultRanges{}, 0, {1, 2, 3, 4}},
        {"at least 600 bytes", ResultRanges{600, UINT64_MAX, 0, UINT64_MAX, "", "", false}, 0, {1, 4}},
        {"at most 662 bytes, largest first", ResultRanges{0, 662, 0, UINT64_MAX, "", "", false}, 4, {4, 2, 3}},
        {"between 304 and 568 bytes", ResultRanges{304, 568, 0, UINT64_MAX, "", "", false}, 0, {2, 3}},
        {"at least 1000 pixels", ResultRanges{0, UINT64_MAX, 1000, UINT64_MAX, "", "", false}, 0, {1, 2}},
        {"at most 1200 pixels", ResultRanges{0, UINT64_MAX, 0, 1200, "", "", false}, 0, {2, 4}},
        {"taken from 2021", ResultRanges{0, UINT64_MAX, 0, UINT64_MAX, "2021:01:01 00:00:00", "", false}, 0, {4}},
        {"taken up to 2020-01-01", ResultRanges{0, UINT64_MAX, 0, UINT64_MAX, "", "2020:01:01 23:59:59", false}, 0,
         {1}},
        {"taken in 2019..2025, newest first",
         ResultRanges{0, UINT64_MAX, 0, UINT64_MAX, "2019:01:01 00:00:00", "2025:12:31 23:59:59", false}, 5, {4, 1}},
        {"size and pixels", ResultRanges{500, UINT64_MAX, 0, 1300, "", "", false}, 0, {2, 4}},
    };
    for (const auto& v : views) {
        Choose(frame->sortBox, v.sort);
        frame->SetRanges(v.ranges);
        EXPECT_EQ(Shown(), v.numbers) << v.what;
        const wxString count = frame->countText->GetLabel();
        EXPECT_TRUE(count.StartsWith(wxString::Format("%zu of 4 images shown", v.numbers.size()))) << count;
        EXPECT_EQ(count.Contains("(filtered: "), v.ranges.Any()) << count;
        EXPECT_EQ(frame->rangesButton->GetLabel(), v.ranges.Any() ? "F&ilter (on)..." : "F&ilter...") << v.what;
    }
    // The Show choice and the ranges together: what decodes, at least 600 bytes.
    frame->SetRanges(ResultRanges{600, UINT64_MAX, 0, UINT64_MAX, "", "", false});
    Choose(frame->sortBox, 0);
    Choose(frame->filterBox, 3);  // cut off: the only one is 568 bytes
    EXPECT_EQ(Shown(), std::vector<int>{});
    Choose(frame->filterBox, 0);
    EXPECT_EQ(frame->countText->GetLabel(), "2 of 4 images shown (filtered: size); 5 headers judged");
}

// The dialog reads its fields into ranges; a field it cannot read, or a
// range that runs backwards, is named and nothing is taken.
TEST_F(ResultsWindow, FilterDialogReadsItsFieldsAndNamesAFault)
{
    Open();
    FilterDialog dialog(frame, ResultRanges{});
    ResultRanges ranges;
    wxString error;
    ASSERT_TRUE(dialog.Read(ranges, error));
    EXPECT_FALSE(ranges.Any());
    dialog.minBytesBox->ChangeValue("1 KiB");
    dialog.maxPixelsBox->ChangeValue("40x30");
    dialog.fromDateBox->ChangeValue("2020-01-01");
    dialog.toDateBox->ChangeValue("2020-01-01");
    dialog.duplicatesBox->SetValue(true);
    ASSERT_TRUE(dialog.Read(ranges, error)) << error;
    EXPECT_EQ(ranges.minBytes, 1024u);
    EXPECT_EQ(ranges.maxBytes, UINT64_MAX);
    EXPECT_EQ(ranges.maxPixels, 1200u);
    EXPECT_EQ(ranges.fromTaken, "2020:01:01 00:00:00");
    EXPECT_EQ(ranges.toTaken, "2020:01:01 23:59:59");
    EXPECT_TRUE(ranges.duplicatesOnly);
    EXPECT_EQ(ranges.Summary(), "size, pixels, date, duplicates");
    // Opened again, the dialog shows what is set and reads it back the same.
    FilterDialog again(frame, ranges);
    ResultRanges reread;
    ASSERT_TRUE(again.Read(reread, error)) << error;
    EXPECT_EQ(reread.minBytes, ranges.minBytes);
    EXPECT_EQ(reread.maxPixels, ranges.maxPixels);
    EXPECT_EQ(reread.fromTaken, ranges.fromTaken);
    EXPECT_EQ(reread.toTaken, ranges.toTaken);
    EXPECT_TRUE(reread.duplicatesOnly);

    const struct {
        wxTextCtrl* FilterDialog::*box;
        const char* text;
        const char* error;
    } faults[] = {
        {&FilterDialog::maxBytesBox, "lots", "Size to: \"lots\" is not understood; write bytes"},
        {&FilterDialog::minPixelsBox, "640 by 480", "Pixels from: \"640 by 480\" is not understood"},
        {&FilterDialog::toDateBox, "yesterday", "Taken to: \"yesterday\" is not understood; write a date"},
        {&FilterDialog::maxBytesBox, "100", "Size: the first bound is larger than the second."},
        {&FilterDialog::fromDateBox, "2021-01-01", "Taken: the first date is later than the second."},
    };
    for (const auto& f : faults) {
        FilterDialog faulty(frame, ranges);
        (faulty.*f.box)->ChangeValue(f.text);
        ResultRanges untouched;
        error.clear();
        EXPECT_FALSE(faulty.Read(untouched, error)) << f.text;
        EXPECT_TRUE(error.StartsWith(f.error)) << error;
        EXPECT_FALSE(untouched.Any()) << f.text;
    }
    dialog.Clear();
    ASSERT_TRUE(dialog.Read(ranges, error));
    EXPECT_FALSE(ranges.Any());

    // OK (also Enter in a field: it is the default button) with a field it
    // cannot read says so in the dialog, which stays open.
    FilterDialog shown(frame, ResultRanges{});
    shown.Show();
    shown.minPixelsBox->ChangeValue("huge");
    auto* ok = wxDynamicCast(shown.FindWindow(wxID_OK), wxButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(shown.GetDefaultItem(), ok);
    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
    press.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(press);
    EXPECT_TRUE(shown.IsShown());
    EXPECT_TRUE(shown.errorText->GetLabel().StartsWith("Pixels from: \"huge\" is not understood"))
        << shown.errorText->GetLabel();
    shown.minPixelsBox->ChangeValue("10");
    ok->GetEventHandler()->ProcessEvent(press);
    EXPECT_FALSE(shown.IsShown());
}

// Same bytes: by the run's SHA-256 when every image of a length has one,
// else by reading the files; the earliest image of a set is the original.
TEST(DuplicateFinder, SameLengthSameBytes)
{
    TempFolder folder;
    const std::string a = "\xFF\xD8 first picture \xFF\xD9", b = "\xFF\xD8 other picture \xFF\xD9";
    ASSERT_EQ(a.size(), b.size());
    const auto file = [&folder](const char* name, const std::string& bytes) {
        return std::string(folder.Write(name, bytes).fn_str());
    };
    const std::string pa = file("a.jpg", a), pb = file("b.jpg", b), pa2 = file("a2.jpg", a), pa3 = file("a3.jpg", a);
    const uint64_t n = a.size();
    const struct {
        const char* what;
        std::vector<DuplicateCandidate> candidates;
        std::vector<std::pair<size_t, int>> found;
    } cases[] = {
        {"read: one copy and a different image of the same length",
         {{0, 1, n, pa, ""}, {1, 2, n, pb, ""}, {2, 3, n, pa2, ""}},
         {{2, 1}}},
        {"read: two copies name the earliest, whatever the order given",
         {{5, 7, n, pa3, ""}, {3, 4, n, pa2, ""}, {0, 2, n, pa, ""}},
         {{3, 2}, {5, 2}}},
        {"read: an unreadable file is nobody's duplicate",
         {{0, 1, n, pa, ""}, {1, 2, n, folder.Path("gone.jpg").ToStdString(), ""}},
         {}},
        {"read: a file that is not the length recorded",
         {{0, 1, n, pa, ""}, {1, 2, n + 1, pa2, ""}},
         {}},
        {"hashes: the run's SHA-256 decides, files unread",
         {{0, 1, n, "nowhere1", "aa"}, {1, 2, n, "nowhere2", "bb"}, {2, 3, n, "nowhere3", "aa"}},
         {{2, 1}}},
        {"hashes of another length never meet",
         {{0, 1, n, "nowhere1", "aa"}, {1, 2, n + 5, "nowhere2", "aa"}},
         {}},
    };
    for (const auto& c : cases) {
        std::atomic<bool> stop{false};
        auto found = FindDuplicates(c.candidates, stop);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.what;
    }
    EXPECT_EQ(SameLengthItems({5, 7, 5, 9, 7, 5}), (std::vector<size_t>{0, 1, 2, 4, 5}));
}

// "Only duplicates" looks for them on a thread and then shows the copies of
// an earlier image, each naming it in the details.
TEST_F(ResultsWindow, DuplicatesAreFoundAndShown)
{
    const std::string first = ReadFixture("baseline.jpg");
    std::string sameLength = first;
    sameLength[sameLength.size() / 2] ^= 1;
    records.push_back(Record(5, folder.Write("pic00005.jpg", first), 30000, true, first.size()));
    records.push_back(Record(6, folder.Write("pic00006.jpg", sameLength), 40000, true, first.size()));
    records.push_back(Record(7, folder.Write("pic00007.jpg", first), 50000, true, first.size()));
    Open();
    ResultRanges ranges;
    ranges.duplicatesOnly = true;
    frame->SetRanges(ranges);
    ASSERT_TRUE(PumpUntil([this] { return !frame->FindingDuplicates(); }, 10000));
    EXPECT_EQ(Shown(), (std::vector<int>{5, 7}));
    EXPECT_EQ(frame->model.DuplicateOf(frame->model.ItemAt(1)), 1);
    EXPECT_EQ(frame->countText->GetLabel(), "2 of 7 images shown (filtered: duplicates); 8 headers judged");
    frame->grid->SelectRow(0);
    EXPECT_TRUE(frame->detailsBox->GetValue().Contains("Same bytes as image: 1\n")) << frame->detailsBox->GetValue();
    // Found once: cleared and asked again, the answer is there at once.
    frame->SetRanges(ResultRanges{});
    EXPECT_EQ(Shown().size(), 7u);
    frame->SetRanges(ranges);
    EXPECT_FALSE(frame->FindingDuplicates());
    EXPECT_EQ(Shown(), (std::vector<int>{5, 7}));
}

// The right-click menu acts on every selected image; what cannot apply to
// any of them is disabled, and too many to open at once are not opened.
TEST_F(ResultsWindow, RightClickMenuActsOnTheSelection)
{
    records[1].reason = "shorter than the minimum size";
    Open();
    const auto clipboard = [] {
        wxString text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        return text;
    };
    frame->grid->ClickRow(0, wxMOD_NONE);
    frame->grid->ClickRow(3, wxMOD_CONTROL);
    ASSERT_EQ(frame->grid->SelectedCount(), 2u);
    std::unique_ptr<wxMenu> menu(frame->ItemMenu());
    const struct {
        int command;
        const char* label;
        bool enabled;
    } entries[] = {{ResultsFrame::kOpenImage, "&Open 2 with the system viewer", true},
                   {ResultsFrame::kShowInFolder, "Show in &folder", true},
                   {ResultsFrame::kCopyPath, "Copy 2 &paths", true},
                   {ResultsFrame::kCopyOffset, "Copy 2 offs&ets", true}};
    for (const auto& e : entries) {
        EXPECT_EQ(menu->GetLabel(e.command), e.label);
        EXPECT_EQ(menu->IsEnabled(e.command), e.enabled) << e.label;
    }
    const std::vector<size_t> selected = frame->grid->SelectedItems();
    frame->DoItemsCommand(selected, ResultsFrame::kOpenImage);
    frame->DoItemsCommand(selected, ResultsFrame::kShowInFolder);
    EXPECT_EQ(launched, (std::vector<wxString>{folder.Path("pic00001.jpg"), folder.Path("pic00004.jpg"),
                                               folder.Path()}));  // the folder once
    frame->DoItemsCommand(selected, ResultsFrame::kCopyPath);
    EXPECT_EQ(clipboard(), folder.Path("pic00001.jpg") + "\n" + folder.Path("pic00004.jpg"));
    frame->DoItemsCommand(selected, ResultsFrame::kCopyOffset);
    EXPECT_EQ(clipboard(), "9000\n20000");

    // The records judged and not kept have no file: only their offsets apply.
    Choose(frame->filterBox, 5);
    frame->grid->SelectAll();
    ASSERT_EQ(frame->grid->SelectedCount(), 1u);
    menu.reset(frame->ItemMenu());
    EXPECT_FALSE(menu->IsEnabled(ResultsFrame::kOpenImage));
    EXPECT_FALSE(menu->IsEnabled(ResultsFrame::kShowInFolder));
    EXPECT_FALSE(menu->IsEnabled(ResultsFrame::kCopyPath));
    EXPECT_TRUE(menu->IsEnabled(ResultsFrame::kCopyOffset));
}

TEST_F(ResultsWindow, TooManyToOpenAtOnce)
{
    const wxString path = folder.Write("same.jpg", ReadFixture("baseline.jpg"));
    for (int number = 5; number <= 15; ++number)
        records.push_back(Record(number, path, number * 1000, true, 1462));
    Open();
    frame->grid->SelectAll();
    std::unique_ptr<wxMenu> menu(frame->ItemMenu());
    EXPECT_EQ(menu->GetLabel(ResultsFrame::kOpenImage), "&Open with the system viewer (10 at most)");
    EXPECT_FALSE(menu->IsEnabled(ResultsFrame::kOpenImage));
    frame->DoItemsCommand(frame->grid->SelectedItems(), ResultsFrame::kOpenImage);
    EXPECT_TRUE(launched.empty());
    frame->DoItemsCommand(frame->grid->SelectedItems(), ResultsFrame::kShowInFolder);
    EXPECT_EQ(launched, std::vector<wxString>{folder.Path()});
}

}  // namespace salvora
