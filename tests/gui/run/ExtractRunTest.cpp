// EXTRACT in the real window: the run on the worker thread, the progress
// dialog and its Cancel, the result text, and the window after a bad run.

#include <map>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "DesktopRun.h"
#include "DfxmlCheck.h"
#include "EventPump.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "ProgramRun.h"
#include "ResultsFrame.h"
#include "ResultsGrid.h"
#include "TempFolder.h"
#include "TestPictures.h"

namespace salvora {

namespace {

// Headers of every kind among bytes that hold none: a baseline JFIF image,
// an EXIF image carrying a thumbnail, and a progressive image cut in half.
std::string MixedInput()
{
    const std::string progressive = ReadFixture("progressive.jpg");
    return std::string(3000, '\x11') + ReadFixture("baseline.jpg") + std::string(777, '\0') +
           ReadFixture("exif_thumbnail.jpg") + std::string(1234, '\x5a') +
           progressive.substr(0, progressive.size() / 2) + std::string(500, '\xee');
}

// A sparse input of several GiB: a baseline image at the start and an EXIF
// image at the very end, with nothing but a hole between them.
wxString LargeInput(const TempFolder& folder)
{
    const wxString path = folder.Path("large.bin");
    WriteSparseFile(path, int64_t(8) << 30, ReadFixture("baseline.jpg"), ReadFixture("exif_thumbnail.jpg"));
    return path;
}

// The files of a folder whose names end in ".jpg", by name, with their bytes.
std::map<wxString, std::string> JpegFiles(const wxString& folder)
{
    std::map<wxString, std::string> files;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more; more = dir.GetNext(&name))
        files[name] = ReadBytes(wxFileName(folder, name).GetFullPath());
    return files;
}

// Names and sizes: enough to see where two sets of output files part.
std::string Describe(const std::map<wxString, std::string>& files)
{
    std::string text;
    for (const auto& [name, bytes] : files)
        text += name.utf8_string() + ":" + std::to_string(bytes.size()) + " ";
    return text;
}

bool DialogShows(MainFrame* frame, const wxString& text)
{
    return frame->progressDialog && frame->progressDialog->GetMessage().Contains(text);
}

class ExtractRun : public ::testing::Test {
protected:
    TempFolder folder;
    LogCapture log;
    MainFrame* frame = nullptr;

    void Open(const ExtractionSettings& settings) { frame = OpenMainFrame(settings); }
    // Presses EXTRACT and waits until the result text has been shown.
    void Extract(int ms = 60000)
    {
        PressExtract(frame);
        ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, ms));
    }
    void TearDown() override
    {
        if (frame)
            CloseMainFrame(frame);
    }
};

}  // namespace

// The desktop program and the console program must write the same files for
// the same settings: they share the engine, and the desktop side only adds a
// thread, a hook and a copy of the settings (where a field can be lost).
struct SameFilesCase {
    const char* name;
    std::vector<std::string> consoleSwitches;
    void (*apply)(ExtractionSettings&);
};

class ExtractMatchesConsole : public ExtractRun, public ::testing::WithParamInterface<SameFilesCase> {};

TEST_P(ExtractMatchesConsole, WritesTheSameFilesAsSalvoracmd)
{
    const wxString input = folder.Path("mixed.bin");
    WriteBytes(input, MixedInput());
    wxFileName::Mkdir(folder.Path("gui"));
    wxFileName::Mkdir(folder.Path("cmd"));

    std::vector<std::string> args{"-q"};
    args.insert(args.end(), GetParam().consoleSwitches.begin(), GetParam().consoleSwitches.end());
    args.push_back(input.utf8_string());
    args.push_back(folder / "cmd/pic.jpg");
    const ProgramResult console = RunSalvoracmd(args, folder.Path());
    ASSERT_EQ(console.exitStatus, 0) << console.err;

    ExtractionSettings settings = Settings(input, folder.Path("gui/pic.jpg"));
    GetParam().apply(settings);
    Open(settings);
    Extract();

    const auto written = JpegFiles(folder.Path("gui"));
    EXPECT_FALSE(written.empty());
    const auto console_written = JpegFiles(folder.Path("cmd"));
    EXPECT_TRUE(written == console_written) << "desktop: " << Describe(written) << "\nconsole: " << Describe(console_written)
                                            << "\n" << console.err;
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_TRUE(log.Messages().back().StartsWith("Found ")) << log.Messages().back();
    EXPECT_FALSE(wxIsBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExtractMatchesConsole,
    ::testing::Values(SameFilesCase{"AnyHeader", {}, [](ExtractionSettings&) {}},
                      SameFilesCase{"ExifCompleteOnly", {"-j", "2", "-c"},
                                    [](ExtractionSettings& s) {
                                        s.headerType = HeaderType::EXIF;
                                        s.completeOnly = true;
                                    }},
                      SameFilesCase{"SegmentedReverse", {"-s", "-b", "4096", "-g", "96", "-r"},
                                    [](ExtractionSettings& s) {
                                        s.segmented = true;
                                        s.segmentSize = 4096;
                                        s.gapSize = 96;
                                        s.reverseOrder = true;
                                    }},
                      SameFilesCase{"SkipFirstHeader", {"-h1"},
                                    [](ExtractionSettings& s) { s.skipFirstHeader = true; }}),
    [](const ::testing::TestParamInfo<SameFilesCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ExtractRun, SummaryIsOneInformationMessage)
{
    const wxString input = folder.Path("one.bin");
    WriteBytes(input, std::string(100, 'x') + ReadFixture("baseline.jpg"));
    Open(Settings(input, folder.Path("pic.jpg")));
    Extract();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), ReadFixture("baseline.jpg"));
    EXPECT_EQ(frame->lastNotice, "Execution complete.");
    EXPECT_EQ(frame->lastNoticeIcon, wxICON_INFORMATION);
}

// The desktop program always takes multi-picture files whole: a run on more
// threads writes what a run on one thread writes, ends as complete, and its
// result says the same.
TEST_F(ExtractRun, MoreThreadsWriteTheSameFilesAndTheSameResult)
{
    const wxString input = folder.Path("mixed.bin");
    WriteBytes(input, MixedInput());
    for (const char* sub : {"one", "two"})
        wxFileName::Mkdir(folder.Path(sub));
    for (const int threads : {1, 2}) {
        ExtractionSettings settings = Settings(input, folder.Path(threads == 1 ? "one/pic.jpg" : "two/pic.jpg"));
        settings.threads = threads;
        Open(settings);
        Extract();
        EXPECT_EQ(frame->lastNotice, "Execution complete.");
        CloseMainFrame(frame);
        frame = nullptr;
    }
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_TRUE(log.Messages()[0].StartsWith("Found ")) << log.Messages()[0];
    EXPECT_EQ(log.Messages()[1], log.Messages()[0]);
    const auto one = JpegFiles(folder.Path("one"));
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == JpegFiles(folder.Path("two"))) << Describe(one) << "\n" << Describe(JpegFiles(folder.Path("two")));
}

TEST_F(ExtractRun, CancelEndsALargeRunEarlyWithThePartialSummary)
{
    const wxString input = LargeInput(folder);
    Open(Settings(input, folder.Path("pic.jpg")));
    PressExtract(frame);
    ASSERT_TRUE(frame->progressDialog);
    EXPECT_TRUE(wxIsBusy());
    // The first image has been written once the dialog counts it.
    ASSERT_TRUE(PumpUntil([this] { return DialogShows(frame, "Headers: 1,  Files: 1,  Complete files: 1."); }));
    // Below the counts, the speed and time left the console's --bar shows
    // too (the texts themselves are tested with the common code).
    EXPECT_TRUE(DialogShows(frame, "time left unknown\n") || DialogShows(frame, " left\n"))
        << frame->progressDialog->GetMessage();
    // Between them, how much of the input has been scanned.
    EXPECT_TRUE(DialogShows(frame, "Complete files: 1.\nScanned ")) << frame->progressDialog->GetMessage();
    EXPECT_TRUE(DialogShows(frame, " of 8.00 GiB (")) << frame->progressDialog->GetMessage();
    EXPECT_GE(frame->progressDialog->GetValue(), 1);
    EXPECT_LE(frame->progressDialog->GetValue(), 99);

    ASSERT_TRUE(PressCancel(frame));
    // Cancel only asks: the dialog stays until the worker has stopped.
    EXPECT_TRUE(frame->progressDialog);

    ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, 30000));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.");
    EXPECT_FALSE(wxFileExists(folder.Path("pic00002.jpg")));
    EXPECT_FALSE(wxIsBusy());
    // Where it stopped, in the input's terms.
    EXPECT_TRUE(frame->lastNotice.StartsWith("Extraction cancelled.\nStopped at ")) << frame->lastNotice;
    EXPECT_TRUE(frame->lastNotice.Contains(" of 8.00 GiB (")) << frame->lastNotice;
    EXPECT_TRUE(frame->lastNotice.EndsWith("%).")) << frame->lastNotice;
    EXPECT_EQ(frame->lastNoticeIcon, wxICON_WARNING);
}

// A new window writes a report beside the outputs, and the result names it;
// Cancel closes it as interrupted.
TEST_F(ExtractRun, TheReportIsWrittenBesideTheOutputsByDefault)
{
    {
        auto* fresh = new MainFrame();
        EXPECT_TRUE(fresh->writeReport);
        fresh->Destroy();
    }
    const wxString input = folder.Path("one.bin");
    WriteBytes(input, std::string(100, 'x') + ReadFixture("baseline.jpg"));
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), true);
    EXPECT_TRUE(frame->writeReportBox->GetValue());
    Extract();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Found 1 Headers.\nExtracted 1 files.\nFound 1 complete image files.\nReport: " +
                                     folder.Path("pic-report.xml"));
    const std::string report = ReadBytes(folder.Path("pic-report.xml"));
    EXPECT_NE(report.find("<byte_run file_offset=\"0\" img_offset=\"100\""), std::string::npos) << report;
    EXPECT_NE(report.find("status=\"ended\""), std::string::npos) << report;
    EXPECT_NE(report.find("</dfxml>"), std::string::npos);
    EXPECT_TRUE(ValidDfxml(folder.Path("pic-report.xml")));
}

TEST_F(ExtractRun, CancelClosesTheReportAsInterrupted)
{
    const wxString input = LargeInput(folder);
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), true);
    PressExtract(frame);
    ASSERT_TRUE(PumpUntil([this] { return DialogShows(frame, "Headers: 1,  Files: 1,  Complete files: 1."); }));
    ASSERT_TRUE(PressCancel(frame));
    ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, 30000));
    const std::string report = ReadBytes(folder.Path("pic-report.xml"));
    EXPECT_NE(report.find("status=\"interrupted\""), std::string::npos) << report;
    EXPECT_NE(report.find("</dfxml>"), std::string::npos);
    EXPECT_TRUE(ValidDfxml(folder.Path("pic-report.xml")));
    // What was recovered before Cancel is shown, and the window says the run was cut short.
    ASSERT_TRUE(frame->resultsFrame);
    EXPECT_EQ(frame->resultsFrame->GetTitle(), "Salvora - Recovered images (extraction cancelled)");
    EXPECT_EQ(frame->resultsFrame->model.Items(), 1u);
}

// After Cancel the results window offers to go on from where the run
// stopped, from its report, as the console program's --resume does: the run
// ends with the images an uncut run finds, and its report is whole.
TEST_F(ExtractRun, GoOnAfterCancelFinishesTheRunFromItsReport)
{
    const wxString input = folder.Path("gig.bin");
    WriteSparseFile(input, int64_t(1) << 30, ReadFixture("baseline.jpg"), ReadFixture("exif_thumbnail.jpg"));
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), true);
    PressExtract(frame);
    ASSERT_TRUE(PumpUntil([this] { return DialogShows(frame, "Files: 1,"); }));
    ASSERT_TRUE(PressCancel(frame));
    ASSERT_TRUE(PumpUntil([this] { return RunShown(frame) && frame->resultsFrame; }, 30000));
    ASSERT_FALSE(wxFileExists(folder.Path("pic00002.jpg")));
    ASSERT_TRUE(frame->resultsFrame->goOnButton->IsShown());
    log.Clear();
    wxCommandEvent click(wxEVT_BUTTON, frame->resultsFrame->goOnButton->GetId());
    click.SetEventObject(frame->resultsFrame->goOnButton);
    frame->resultsFrame->goOnButton->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(PumpUntil([this] { return RunShown(frame) && frame->resultsFrame; }, 60000));
    EXPECT_TRUE(log.Errors().empty()) << (log.Errors().empty() ? wxString() : log.Errors()[0]);
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), ReadFixture("baseline.jpg"));
    EXPECT_EQ(ReadBytes(folder.Path("pic00002.jpg")), ReadFixture("exif_thumbnail.jpg"));
    const std::string report = ReadBytes(folder.Path("pic-report.xml"));
    EXPECT_NE(report.find("status=\"ended\""), std::string::npos) << report;
    EXPECT_TRUE(ValidDfxml(folder.Path("pic-report.xml")));
    EXPECT_FALSE(frame->resultsFrame->goOnButton->IsShown());
}

// After a run the results window lists every file the run left, with the
// facts the run learnt of each: the hashes and byte runs come with the report.
TEST_F(ExtractRun, TheResultsWindowShowsWhatTheRunLeft)
{
    const wxString input = folder.Path("mixed.bin");
    WriteBytes(input, MixedInput());
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), true);
    Extract();
    ResultsFrame* results = frame->resultsFrame;
    ASSERT_TRUE(results);
    EXPECT_EQ(results->GetTitle(), "Salvora - Recovered images");
    EXPECT_EQ(results->GetParent(), frame);
    ResultsModel& model = results->model;
    // Baseline, EXIF image and its thumbnail, cut-off progressive.
    ASSERT_EQ(model.Items(), 4u);
    EXPECT_EQ(model.Judged(), 4u);
    for (size_t i = 0; i < model.Items(); ++i)
        EXPECT_EQ(model.Record(i).name, folder.Path(wxString::Format("pic%05zu.jpg", i + 1)));
    EXPECT_EQ(model.Mark(3), "cut off");
    EXPECT_EQ(model.Record(0).headerOffset, 3000);
    EXPECT_FALSE(model.Record(0).sha256.empty());
    results->grid->SelectRow(0);
    EXPECT_TRUE(results->detailsBox->GetValue().Contains("Byte runs (1):\n  input 3000, 1462 bytes, at 0 in the file"))
        << results->detailsBox->GetValue();
    EXPECT_TRUE(results->openReportButton->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return results->grid->Cache().Find(0) && results->grid->Cache().Find(3); }));

    // The next run replaces the window; a run that opens nothing shows none.
    ModalAnswers overwrite([](wxDialog*) { return wxID_YES; });
    wxWeakRef<ResultsFrame> first(results);
    Extract();
    EXPECT_TRUE(PumpUntil([&] { return !first; }));
    ASSERT_TRUE(frame->resultsFrame);
    EXPECT_EQ(frame->resultsFrame->model.Items(), 4u);
    frame->settings.inputPath = folder.Path("missing.bin");
    frame->TransferDataToWindow();
    Extract();
    EXPECT_FALSE(frame->resultsFrame);
}

// Without a report the results window still shows what each image says of
// itself (coding, camera, date taken) and orders by the date: the run reads
// the facts while it copies the image, report or not.
TEST_F(ExtractRun, DetailsWithoutAReportShowTheCameraAndDate)
{
    const wxString input = folder.Path("two.bin");
    WriteBytes(input, ReadFixture("baseline.jpg") + std::string(100, '\0') + ReadFixture("exif_camera.jpg"));
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), false);
    Extract();
    ResultsFrame* results = frame->resultsFrame;
    ASSERT_TRUE(results);
    EXPECT_FALSE(wxFileExists(folder.Path("pic-report.xml")));
    ASSERT_EQ(results->model.Items(), 2u);
    results->grid->SelectRow(1);
    const wxString details = results->detailsBox->GetValue();
    for (const wxString& fact : {wxString("Coding: sequential, 1 component"),
                                 wxString("Camera: Salvora Optics SV-1 Fixture"),
                                 "Taken: " + TakenText("2024:02:29 23:59:58")})
        EXPECT_TRUE(details.Contains(fact)) << fact << "\n" << details;
    // By date: the dated image first, the one without a date after it.
    results->sortBox->SetSelection(3);
    wxCommandEvent choose(wxEVT_CHOICE, results->sortBox->GetId());
    choose.SetEventObject(results->sortBox);
    results->sortBox->GetEventHandler()->ProcessEvent(choose);
    ASSERT_EQ(results->model.Rows(), 2u);
    EXPECT_EQ(results->model.Record(results->model.ItemAt(0)).number, 2);
}

// What a filter rejected is listed with its reason under "Rejected by a
// filter"; the results come back after their window was closed; a report
// read back opens them again, a file gone since marked missing, and a file
// that is no report is refused with the reason, the window left as it was.
TEST_F(ExtractRun, RejectedRecordsEarlierResultsAndReports)
{
    const wxString input = folder.Path("three.bin");
    WriteBytes(input, ReadFixture("baseline.jpg") + std::string(64, '\0') + ReadFixture("baseline.jpg") +
                          std::string(64, '\0') + ReadFixture("exif_camera.jpg"));
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), true);
    frame->skipDuplicatesBox->SetValue(true);
    EXPECT_FALSE(frame->HasLastResults());
    Extract();
    ASSERT_TRUE(frame->resultsFrame);
    ResultsFrame* results = frame->resultsFrame;
    const auto choose = [](wxChoice* box, int selection) {
        box->SetSelection(selection);
        wxCommandEvent event(wxEVT_CHOICE, box->GetId());
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    };
    EXPECT_EQ(results->model.Rows(), 2u);
    EXPECT_EQ(results->filterBox->GetString(5), "Rejected by a filter");
    choose(results->filterBox, 5);
    ASSERT_EQ(results->model.Rows(), 1u);
    const size_t rejected = results->model.ItemAt(0);
    EXPECT_EQ(results->model.Mark(rejected), "not kept");
    EXPECT_EQ(results->model.NoPictureText(rejected), "no file");
    EXPECT_EQ(results->countText->GetLabel(), "1 not kept; 3 headers judged");
    results->grid->SelectRow(0);
    EXPECT_TRUE(results->detailsBox->GetValue().Contains("Not kept: duplicate of image 1; no file was left for it"))
        << results->detailsBox->GetValue();
    EXPECT_TRUE(results->detailsBox->GetValue().Contains("Offset in input: 1526 (0x5F6)"))
        << results->detailsBox->GetValue();
    EXPECT_FALSE(results->detailsBox->GetValue().Contains("Decodes: no")) << results->detailsBox->GetValue();

    // Closed, then shown again from the main window.
    results->Close();
    ASSERT_TRUE(PumpUntil([this] { return !frame->resultsFrame; }));
    ASSERT_TRUE(frame->HasLastResults());
    frame->ShowLastResults();
    ASSERT_TRUE(frame->resultsFrame);
    EXPECT_EQ(frame->resultsFrame->model.KeptItems(), 2u);
    EXPECT_EQ(frame->resultsFrame->model.NotKeptItems(), 1u);

    // The report read back, one file gone since the run.
    ASSERT_TRUE(wxRemoveFile(folder.Path("pic00002.jpg")));
    ASSERT_TRUE(frame->OpenReport(folder.Path("pic-report.xml")));
    results = frame->resultsFrame;
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->openReportButton->IsEnabled());
    ASSERT_EQ(results->model.KeptItems(), 2u);
    EXPECT_EQ(results->model.Judged(), 3u);
    EXPECT_EQ(results->model.Name(0), folder.Path("pic00001.jpg"));
    EXPECT_EQ(results->model.Mark(1), "file missing");
    EXPECT_EQ(results->model.NoPictureText(1), "file missing");
    results->grid->SelectRow(1);
    EXPECT_TRUE(results->detailsBox->GetValue().Contains(folder.Path("pic00002.jpg") + " (missing: no longer there)"))
        << results->detailsBox->GetValue();
    EXPECT_TRUE(results->detailsBox->GetValue().Contains("Camera: Salvora Optics SV-1 Fixture"));
    choose(results->filterBox, 5);
    EXPECT_EQ(results->model.Rows(), 1u);
    EXPECT_TRUE(log.Errors().empty());

    // Not a report: said, and nothing else happens.
    const wxString notReport = folder.Write("notes.xml", "<?xml version=\"1.0\"?><notes/>");
    EXPECT_FALSE(frame->OpenReport(notReport));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Error - Cannot open this report: it is not a report of this program.\n" + notReport);
    EXPECT_EQ(frame->resultsFrame, results);
}

// "Rejoin images stored in pieces" gives a photo in two pieces back whole,
// marks it in the results window, and refuses to go with segmented data.
TEST_F(ExtractRun, RejoinImagesStoredInPieces)
{
    const std::vector<uint8_t> photo = testpictures::Encode({false, 0, 4, 512, 384});
    std::string disk(64 * 4096, 'x');
    for (size_t i = 0; i < disk.size(); ++i)
        disk[i] = char(((i * 2654435761u) >> 13) & 0x7F);  // no FF: no false header
    const size_t first = 2 * 4096;
    std::copy(photo.begin(), photo.begin() + long(first), disk.begin() + 4 * 4096);
    std::copy(photo.begin() + long(first), photo.end(), disk.begin() + 20 * 4096);
    const wxString input = folder.Path("card.img");
    WriteBytes(input, disk);
    frame = OpenMainFrame(Settings(input, folder.Path("pic.jpg")), true);
    frame->fragmentsBox->SetValue(true);
    frame->segmentedBox->SetValue(true);
    log.Clear();
    PressExtract(frame);
    PumpFor(100);
    EXPECT_FALSE(frame->progressDialog);
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_TRUE(log.Errors().back().StartsWith("Rejoin images stored in pieces does not combine with Segmented Data"))
        << log.Errors().back();
    frame->segmentedBox->SetValue(false);
    log.Clear();
    Extract();
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), std::string(photo.begin(), photo.end()));
    // The note of the cluster size found is part of the result, not a failure.
    EXPECT_FALSE(frame->lastNotice.StartsWith("Extraction failed")) << frame->lastNotice;
    ASSERT_TRUE(frame->resultsFrame);
    ResultsFrame* results = frame->resultsFrame;
    ASSERT_GE(results->model.Items(), 1u);
    EXPECT_EQ(results->model.Pieces(0), 2);
    results->grid->SelectRow(0);
    EXPECT_TRUE(results->detailsBox->GetValue().Contains("Stored in pieces: rejoined from 2 pieces"))
        << results->detailsBox->GetValue();
}

// Only free space and SQLite database together are refused before anything runs.
TEST_F(ExtractRun, FreeSpaceAndDatabaseModeAreRefusedTogether)
{
    const wxString input = folder.Path("one.bin");
    WriteBytes(input, ReadFixture("baseline.jpg"));
    Open(Settings(input, folder.Path("pic.jpg")));
    frame->sqliteBox->SetValue(true);
    frame->freeSpaceBox->SetValue(true);
    log.Clear();
    PressExtract(frame);
    PumpFor(100);
    EXPECT_FALSE(frame->progressDialog);
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_TRUE(log.Errors().back().StartsWith("SQLite database reads the database's own free space"))
        << log.Errors().back();
    EXPECT_FALSE(wxFileExists(folder.Path("pic00001.jpg")));
}

// The Filters group reads the console's texts and refuses the same ones in
// the window, before anything runs.
TEST_F(ExtractRun, FiltersFromTheWindowAndTheirRefusals)
{
    const wxString input = folder.Path("two.bin");
    WriteBytes(input, ReadFixture("exif_camera.jpg") + std::string(64, '\0') + ReadFixture("baseline.jpg") +
                          std::string(64, '\0') + ReadFixture("baseline.jpg"));
    Open(Settings(input, folder.Path("pic.jpg")));
    const struct {
        const char* minSize;
        const char* minPixels;
        const char* error;
    } refusals[] = {{"0", "", "Minimum size 0 is not a size"}, {"", "640", "Minimum W x H 640 is not of the form WxH"}};
    for (const auto& r : refusals) {
        frame->minSizeBox->SetValue(r.minSize);
        frame->minPixelsBox->SetValue(r.minPixels);
        log.Clear();
        PressExtract(frame);
        PumpFor(100);
        EXPECT_FALSE(frame->progressDialog);
        ASSERT_FALSE(log.Errors().empty());
        EXPECT_TRUE(log.Errors().back().StartsWith(r.error)) << log.Errors().back();
        EXPECT_FALSE(wxFileExists(folder.Path("pic00001.jpg")));
    }
    frame->minSizeBox->SetValue("1K");
    frame->minPixelsBox->SetValue("");
    frame->skipDuplicatesBox->SetValue(true);
    log.Clear();
    Extract();
    ASSERT_EQ(log.Messages().size(), 1u) << (log.Errors().empty() ? wxString() : log.Errors().back());
    EXPECT_EQ(log.Messages()[0], "Found 3 Headers.\nExtracted 1 files.\nFound 1 complete image files.\nFiltered 2 images.");
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), ReadFixture("baseline.jpg"));
    EXPECT_FALSE(wxFileExists(folder.Path("pic00002.jpg")));
}

// A failed run says so and why in one box: the reason in its main text, not
// only under Details (where the library puts all but the last message).
TEST_F(ExtractRun, MissingInputFailsWithTheReasonInTheMainText)
{
    const wxString missing = folder.Path("missing.bin");
    Open(Settings(missing, folder.Path("pic.jpg")));
    Extract();
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Extraction failed.\n\nError - File not found:\n" + missing);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(frame->lastNotice, "Extraction failed.\nError - File not found: " + missing);
    EXPECT_EQ(frame->lastNoticeIcon, wxICON_ERROR);
}

// The output folder is checked before the run: a missing one is offered to
// be made (No runs nothing, Yes makes it and runs), one that cannot be used
// is named with the reason, and nothing runs; the next run works.
TEST_F(ExtractRun, OutputFolderIsCheckedBeforeTheRun)
{
    const wxString input = folder.Path("two.bin");
    WriteBytes(input, ReadFixture("baseline.jpg") + std::string(64, '\0') + ReadFixture("baseline.jpg"));
    Open(Settings(input, folder.Path("gone/deeper/pic.jpg")));
    for (int answer : {wxID_NO, wxID_YES}) {
        ModalAnswers answers([answer](wxDialog*) { return answer; });
        log.Clear();
        PressExtract(frame);
        PumpFor(200);
        if (answer == wxID_YES) {
            ASSERT_TRUE(PumpUntil([this] { return RunShown(frame); }, 60000));
        }
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_TRUE(answers.seen[0].Contains("The output folder " + folder.Path("gone/deeper") + " does not exist."))
            << answers.seen[0];
        EXPECT_TRUE(answers.seen[0].Contains("Create it?")) << answers.seen[0];
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_EQ(wxFileName::DirExists(folder.Path("gone/deeper")), answer == wxID_YES);
    }
    EXPECT_EQ(ReadBytes(folder.Path("gone/deeper/pic00002.jpg")), ReadFixture("baseline.jpg"));

    // A file where the folder should be: named, with the reason, before anything runs.
    WriteBytes(folder.Path("plain.txt"), "x");
    frame->settings.outputPath = folder.Path("plain.txt/pic.jpg");
    frame->TransferDataToWindow();
    log.Clear();
    PressExtract(frame);
    PumpFor(200);
    EXPECT_FALSE(frame->progressDialog);
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The output folder " + folder.Path("plain.txt") +
                             " is a file, not a folder.\nChoose another output folder.");
    EXPECT_FALSE(wxIsBusy());

    frame->settings.outputPath = folder.Path("pic.jpg");
    frame->TransferDataToWindow();
    log.Clear();
    Extract();
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Found 2 Headers.\nExtracted 2 files.\nFound 2 complete image files.");
}

// A folder as the output name means "into this folder": the files are named
// from the input's name inside it, and the window says so before the run.
TEST_F(ExtractRun, AFolderAsOutputWritesIntoIt)
{
    const wxString input = folder.Path("card.img");
    WriteBytes(input, ReadFixture("baseline.jpg"));
    folder.MakeFolder("dest");
    Open(Settings(input, folder.Path("dest")));
    IdlePass();
    EXPECT_EQ(frame->outputNamesText->GetLabel(),
              "Files: card00001.jpg, card00002.jpg, ... in " + folder.Path("dest"));
    Extract();
    EXPECT_EQ(ReadBytes(folder.Path("dest/card00001.jpg")), ReadFixture("baseline.jpg"));
    EXPECT_FALSE(wxFileExists(folder.Path("dest00001.jpg")));
    ASSERT_TRUE(frame->resultsFrame);
    EXPECT_EQ(frame->resultsFrame->model.Name(0), folder.Path("dest/card00001.jpg"));
}

// The run's end is said in a box that comes first; the results window opens
// when the box is closed, never under it.
TEST_F(ExtractRun, TheEndBoxComesBeforeTheResultsWindow)
{
    const wxString input = folder.Path("one.bin");
    WriteBytes(input, ReadFixture("baseline.jpg"));
    Open(Settings(input, folder.Path("pic.jpg")));
    wxLog* previous = wxLog::SetActiveTarget(new MyLogGui);
    std::vector<bool> resultsOpenAtTheBox;
    ModalAnswers answers([&](wxDialog*) {
        resultsOpenAtTheBox.push_back(bool(frame->resultsFrame));
        return wxID_OK;
    });
    PressExtract(frame);
    const bool shown = PumpUntil([this] { return RunShown(frame) && frame->resultsFrame; }, 60000);
    delete wxLog::SetActiveTarget(previous);
    ASSERT_TRUE(shown);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(answers.seen[0].Contains("Found 1 Headers.")) << answers.seen[0];
    EXPECT_EQ(resultsOpenAtTheBox, std::vector<bool>{false});
    EXPECT_TRUE(frame->resultsFrame->IsShown());
}

// An existing first output name is only overwritten when the user says Yes.
struct OverwriteCase {
    int answer;
    bool runs;
};

class ExtractOverwrite : public ExtractRun, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(ExtractOverwrite, AsksBeforeOverwritingTheFirstOutput)
{
    const wxString input = folder.Path("one.bin");
    WriteBytes(input, ReadFixture("baseline.jpg"));
    WriteBytes(folder.Path("pic00001.jpg"), "old");
    Open(Settings(input, folder.Path("pic.jpg")));
    ModalAnswers answers([](wxDialog*) { return GetParam().answer; });
    Extract();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(answers.seen[0].Contains("File already exists")) << answers.seen[0];
    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), GetParam().runs ? ReadFixture("baseline.jpg") : "old");
    EXPECT_EQ(log.Messages().size(), GetParam().runs ? 1u : 0u);
    EXPECT_FALSE(wxIsBusy());
}

// Scanning an earlier run's output again with the same output name: the
// first output name is the input itself. It is refused before the overwrite
// question, and the input is left as it was.
TEST_F(ExtractRun, OutputThatIsTheInputIsRefusedBeforeTheOverwriteQuestion)
{
    const wxString input = folder.Path("pic00001.jpg");
    WriteBytes(input, ReadFixture("baseline.jpg"));
    Open(Settings(input, folder.Path("pic.jpg")));
    ModalAnswers answers([](wxDialog*) { return wxID_YES; });
    PressExtract(frame);
    PumpFor(300);
    EXPECT_TRUE(answers.seen.empty());
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error - The output file is the input file and will not be overwritten:\n" + input);
    EXPECT_EQ(ReadBytes(input), ReadFixture("baseline.jpg"));
    EXPECT_EQ(frame->progressDialog, nullptr);
    EXPECT_FALSE(wxIsBusy());
}

// Numbered files of an earlier, larger run would stay mixed in with the new
// ones: the user is warned first, and No leaves everything as it was.
TEST_F(ExtractRun, WarnsBeforeMixingWithAnEarlierLargerRun)
{
    const wxString input = folder.Path("one.bin");
    WriteBytes(input, ReadFixture("baseline.jpg"));
    for (const char* name : {"pic00001.jpg", "pic00002.jpg", "pic00007.jpg", "pic-report.xml", "picture00009.jpg"})
        WriteBytes(folder.Path(name), "old");
    Open(Settings(input, folder.Path("pic.jpg")));
    for (int answer : {wxID_NO, wxID_YES}) {
        ModalAnswers answers([answer](wxDialog* dialog) {
            // Yes to the overwrite question, the answer under test to the warning.
            return static_cast<wxMessageDialog*>(dialog)->GetMessage().Contains("earlier run") ? answer : wxID_YES;
        });
        log.Clear();
        Extract();
        // One question, counting every numbered file, the first one too.
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_TRUE(answers.seen[0].Contains("already holds 3 numbered files from an earlier run, up to pic00007.jpg"))
            << answers.seen[0];
        EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), answer == wxID_YES ? ReadFixture("baseline.jpg") : "old");
        EXPECT_EQ(log.Messages().size(), answer == wxID_YES ? 1u : 0u);
    }
    EXPECT_EQ(ReadBytes(folder.Path("pic00002.jpg")), "old");
}

INSTANTIATE_TEST_SUITE_P(Answers, ExtractOverwrite,
                         ::testing::Values(OverwriteCase{wxID_NO, false}, OverwriteCase{wxID_YES, true}),
                         [](const ::testing::TestParamInfo<OverwriteCase>& paramInfo) {
                             return std::string(paramInfo.param.runs ? "Yes" : "No");
                         });

// Session end or any other path the modal dialog does not block: the window
// goes while the worker runs. It must stop the worker and wait for it, so the
// worker never touches a destroyed window and no output is left half-written.
TEST_F(ExtractRun, ClosingTheWindowDuringARunStopsAndWaitsForTheWorker)
{
    const wxString input = LargeInput(folder);
    Open(Settings(input, folder.Path("pic.jpg")));
    PressExtract(frame);
    ASSERT_TRUE(PumpUntil([this] { return DialogShows(frame, "Files: 1,"); }));

    MainFrame* closing = frame;
    frame = nullptr;
    delete closing;

    EXPECT_EQ(ReadBytes(folder.Path("pic00001.jpg")), ReadFixture("baseline.jpg"));
    EXPECT_FALSE(wxFileExists(folder.Path("pic00002.jpg")));
    PumpFor(200);  // the queued completion event must die with the window
    if (wxIsBusy())
        wxEndBusyCursor();
}

}  // namespace salvora
