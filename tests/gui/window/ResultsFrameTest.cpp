// The results window without a run: records made here for files written
// here. Thumbnails appear, the filter and the orders, the details pane, and
// what would be opened (the launcher seam stands in for the desktop).

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "EventPump.h"
#include "FileBytes.h"
#include "Launcher.h"
#include "LogCapture.h"
#include "ResultsFrame.h"
#include "ResultsGrid.h"
#include "TempFolder.h"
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
    } captions[] = {{0, "pic00001.jpg\n1.43 KiB\n48 x 32\ncomplete"},
                    {1, "pic00002.jpg\n568 B\n40 x 30\ncut off"},
                    {2, "pic00003.jpg\n304 B\n? x ?\ndid not decode"},
                    {3, "pic00004.jpg\n662 B\n16 x 12\ncomplete"}};
    for (const auto& c : captions)
        EXPECT_EQ(frame->grid->CaptionOf(c.item), wxString(c.caption)) << c.item;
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

TEST_F(ResultsWindow, OpeningAnImageTheFolderAndTheReport)
{
    results.reportPath = folder.Write("pic-report.xml", "<dfxml/>");
    Open();
    Choose(frame->sortBox, 2);  // by offset: 2, 3, 1, 4
    frame->grid->SelectRow(0);
    Key(WXK_RIGHT);
    Key(WXK_RETURN);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], folder.Path("pic00003.jpg"));
    Key(WXK_END);
    Key(WXK_NUMPAD_ENTER);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1], folder.Path("pic00004.jpg"));

    // A double-click on the first cell.
    wxMouseEvent twice(wxEVT_LEFT_DCLICK);
    twice.SetPosition(wxPoint(20, 20));
    twice.SetEventObject(frame->grid);
    frame->grid->GetEventHandler()->ProcessEvent(twice);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[2], folder.Path("pic00002.jpg"));

    for (wxButton* button : {frame->openFolderButton, frame->openReportButton}) {
        ASSERT_TRUE(button->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    ASSERT_EQ(launched.size(), 5u);
    EXPECT_EQ(launched[3], folder.Path());
    EXPECT_EQ(launched[4], folder.Path("pic-report.xml"));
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
