// The main window: its fresh state, the settings bound to the controls, the
// enabling rules, the Browse buttons, About and closing. Controls are driven
// with simulated mouse and keyboard input or with the events they send.

#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "AboutDialog.h"
#include "AsOrdinaryUser.h"
#include "DesktopRun.h"
#include "EventPump.h"
#include "Identifiers.h"
#include "LogCapture.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "TempFolder.h"
#include "WindowTestSupport.h"

namespace salvora {

namespace {

// Gives each test a main window of its own. The window starts hidden, so a test can first change
// its settings or lastPath and then call ShowFrame, which brings the settings into the controls.
// Click and TypeInto send real pointer and key input and therefore need the window on screen;
// SendButton goes straight to the event handlers.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new MainFrame(); }

    // Simulated input is aimed at screen positions, so the window must really be on screen first.
    // The closing idle pass applies the enabling rules, which lets tests check IsEnabled() right
    // after this call.
    void ShowFrame()
    {
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        PumpFor(150);
        IdlePass();
    }

    void TearDown() override
    {
        // A window that is already closing must not be destroyed a second time, and a test whose
        // window is gone sets the pointer to null. Destroy() only queues a top-level window for
        // deletion; the pumping afterwards gives the event loop time to act on it before the next
        // test.
        if (frame && !frame->IsBeingDeleted())
            frame->Destroy();
        PumpFor(50);
    }

    void Click(wxWindow* control)
    {
        wxUIActionSimulator sim;
        // The pointer goes 8 pixels in from the left edge at half height, so that it lands on the
        // mark of a check box or radio button even if the control is wider than its text. A
        // control at (100, 200) that is 24 high is clicked at (108, 212).
        sim.MouseMove(control->GetScreenRect().GetPosition() + wxPoint(8, control->GetSize().y / 2));
        PumpFor(30);
        sim.MouseClick();
        PumpFor(60);
    }

    // Replaces a text box's content by typing, as a user would.
    void TypeInto(wxTextCtrl* box, const wxString& text)
    {
        // Keys go to whichever window has the focus, so it is set and given time to settle before
        // typing. Ctrl+A and Backspace then clear the old content, which is all that happens for
        // an empty text.
        box->SetFocus();
        PumpFor(30);
        wxUIActionSimulator sim;
        sim.Char('a', wxMOD_CONTROL);
        sim.Char(WXK_BACK);
        if (!text.empty())
            sim.Text(text.utf8_str());
        // Typed keys arrive through the event loop, hence the wait. Running out of time raises no
        // failure here; a test that depends on the content checks it itself.
        PumpUntil([&] { return box->GetValue() == text; }, 2000);
    }

    // The handler runs inside this call, found by the id alone. It returns only when a dialog
    // opened by the handler has been answered, which is what wxTEST_DIALOG needs around it.
    void SendButton(int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(frame);
        frame->ProcessWindowEvent(click);
    }

    // Set to null by a test in which the window destroys itself, so that TearDown leaves it alone.
    MainFrame* frame = nullptr;
};

}  // namespace

TEST_F(MainFrameTest, FreshWindowShowsTheDefaults)
{
    ShowFrame();
    EXPECT_EQ(frame->GetTitle(), "Salvora");
    EXPECT_EQ(frame->inputPathBox->GetValue(), "");
    EXPECT_EQ(frame->outputPathBox->GetValue(), "");
    EXPECT_TRUE(frame->headerAnyButton->GetValue());
    EXPECT_FALSE(frame->headerJfifButton->GetValue());
    EXPECT_FALSE(frame->headerExifButton->GetValue());
    for (wxCheckBox* box : {frame->completeOnlyBox, frame->skipFirstBox, frame->skipEverySecondBox,
                            frame->segmentedBox, frame->reverseBox})
        EXPECT_FALSE(box->GetValue()) << box->GetLabel();
    // The sizes are filled in although their boxes are still disabled: they are shown whether or
    // not segmented data is chosen.
    EXPECT_EQ(frame->segmentSizeBox->GetValue(), "8040");
    EXPECT_EQ(frame->gapSizeBox->GetValue(), "152");
    // GetCPUCount() returns -1 when the number is not known; the maximum turns that into 1 thread.
    EXPECT_EQ(frame->threadsBox->GetValue(), std::max(1, wxThread::GetCPUCount()));

    // The enabling rules, after an idle pass.
    EXPECT_FALSE(frame->segmentSizeBox->IsEnabled());
    EXPECT_FALSE(frame->gapSizeBox->IsEnabled());
    EXPECT_FALSE(frame->reverseBox->IsEnabled());
    // Both paths are empty, which keeps EXTRACT off; the size boxes and the reverse box wait for
    // segmented data.
    EXPECT_FALSE(frame->extractButton->IsEnabled());
    // The label does not follow its box: it stays enabled while the box is disabled.
    EXPECT_TRUE(frame->segmentSizeLabel->IsEnabled());
    EXPECT_TRUE(frame->quitButton->IsEnabled());
    EXPECT_TRUE(frame->browseInputButton->IsEnabled());

    // Fixed size, no default button (Enter quits nothing), bold group titles and buttons.
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(frame->GetDefaultItem(), nullptr);
    EXPECT_EQ(frame->extractButton->GetLabelText(), "EXTRACT");
    EXPECT_EQ(frame->quitButton->GetLabelText(), "QUIT");
    EXPECT_EQ(frame->extractButton->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(frame->quitButton->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST_F(MainFrameTest, NoControlIsCutOffOrOverlapped)
{
    ShowFrame();
    // Every control lies inside its parent's client area, and no two
    // controls with the same parent overlap.
    std::function<void(wxWindow*)> check = [&](wxWindow* parent) {
        // A child's GetRect() is relative to its parent's client area, and this rectangle starts
        // at (0, 0), so the two can be compared directly.
        const wxRect area(parent->GetClientSize());
        const wxWindowList& children = parent->GetChildren();
        for (auto a = children.begin(); a != children.end(); ++a) {
            const wxRect ra = (*a)->GetRect();
            EXPECT_TRUE(area.Contains(ra)) << (*a)->GetLabel() << " lies outside " << parent->GetLabel();
            EXPECT_GT(ra.width, 0);
            EXPECT_GT(ra.height, 0);
            // Starting after a compares each pair once and keeps a control from being compared
            // with itself.
            for (auto b = std::next(a); b != children.end(); ++b)
                EXPECT_FALSE(ra.Intersects((*b)->GetRect()))
                    << (*a)->GetLabel() << " overlaps " << (*b)->GetLabel();
            // Goes down into the groups, whose controls are checked against the group and against
            // each other. Only a std::function can be called by name from inside its own lambda,
            // so check is not declared auto.
            check(*a);
        }
    };
    check(frame->panel);
    // Every label has room for its whole text in the font it is drawn in,
    // and only the group titles and the two main buttons are bold.
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             frame->segmentSizeLabel, frame->gapSizeLabel, frame->completeOnlyBox, frame->skipFirstBox,
             frame->skipEverySecondBox, frame->headerAnyButton, frame->headerJfifButton, frame->headerExifButton,
             frame->segmentedBox, frame->reverseBox, frame->extractButton, frame->quitButton}) {
        // The '&' that marks an access key is not drawn, so it is taken out before the text is
        // measured.
        EXPECT_GE(w->GetSize().x, w->GetTextExtent(wxControl::RemoveMnemonics(w->GetLabel())).x) << w->GetLabel();
        const bool bold = w == frame->extractButton || w == frame->quitButton;
        EXPECT_EQ(w->GetFont().GetWeight() == wxFONTWEIGHT_BOLD, bold) << w->GetLabel();
    }
    // The group's own window carries the bold font, while the controls checked above must not have
    // taken it over.
    EXPECT_EQ(frame->inputPathBox->GetParent()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

// On a screen lower than the window (1366 x 768 with a panel), the window
// keeps within it and its groups scroll, so EXTRACT can be reached.
TEST_F(MainFrameTest, ALowScreenScrollsTheWindowAndExtractStaysReachable)
{
    // The natural height is read before the limit is set, so the test does not depend on fonts or
    // theme. With a natural height of 900, the window would have to stay within 700.
    const int full = frame->GetSize().y;
    frame->FitToHeight(full - 200);
    ShowFrame();
    EXPECT_LE(frame->GetSize().y, full - 200);
    auto* scrolled = static_cast<wxScrolledWindow*>(frame->panel);
    const wxRect view = frame->panel->GetScreenRect();
    // EXTRACT must start out below the visible part, otherwise the scrolling that follows would
    // prove nothing.
    EXPECT_GT(frame->extractButton->GetScreenRect().GetBottom(), view.GetBottom());
    // A target far beyond the end: the view stops at its last position, so the real height of the
    // content need not be known.
    scrolled->Scroll(0, 10000);
    PumpFor(100);
    EXPECT_TRUE(view.Contains(frame->extractButton->GetScreenRect())) << frame->extractButton->GetScreenRect().y;
    // The input box near the top is no longer wholly visible, which shows that the content moved
    // rather than the view growing.
    EXPECT_TRUE(view.Contains(frame->inputPathBox->GetScreenRect()) == false);
}

TEST_F(MainFrameTest, SegmentedDataEnablesTheSegmentControls)
{
    ShowFrame();
    Click(frame->segmentedBox);
    ASSERT_TRUE(frame->segmentedBox->GetValue());
    EXPECT_TRUE(frame->settings.segmented);  // copied at once by the handler
    // The setting changes in the click handler, but the controls are enabled only when update-UI
    // events arrive, so each check of IsEnabled() after a click needs an idle pass first.
    IdlePass();
    EXPECT_TRUE(frame->segmentSizeBox->IsEnabled());
    EXPECT_TRUE(frame->gapSizeBox->IsEnabled());
    EXPECT_TRUE(frame->reverseBox->IsEnabled());

    Click(frame->segmentedBox);
    IdlePass();
    EXPECT_FALSE(frame->settings.segmented);
    EXPECT_FALSE(frame->segmentSizeBox->IsEnabled());
    EXPECT_FALSE(frame->gapSizeBox->IsEnabled());
    EXPECT_FALSE(frame->reverseBox->IsEnabled());
    EXPECT_EQ(frame->segmentSizeBox->GetValue(), "8040");  // values stay
    EXPECT_EQ(frame->gapSizeBox->GetValue(), "152");
}

TEST_F(MainFrameTest, SqliteDatabaseAndSegmentedDataExcludeEachOther)
{
    ShowFrame();
    EXPECT_FALSE(frame->sqliteBox->GetValue());
    // Segmented data is switched on first, so that the click on the SQLite box has something to
    // switch off. The second half of the test goes the other way round.
    Click(frame->segmentedBox);
    Click(frame->sqliteBox);
    IdlePass();
    EXPECT_TRUE(frame->settings.sqlite);
    EXPECT_FALSE(frame->settings.segmented);
    // The box has to be cleared along with the setting; if it stayed ticked, the next copy from
    // the controls would bring the setting back.
    EXPECT_FALSE(frame->segmentedBox->GetValue());
    EXPECT_FALSE(frame->segmentSizeBox->IsEnabled());

    Click(frame->segmentedBox);
    IdlePass();
    EXPECT_TRUE(frame->settings.segmented);
    EXPECT_FALSE(frame->settings.sqlite);
    EXPECT_FALSE(frame->sqliteBox->GetValue());
}

TEST_F(MainFrameTest, FreeSpaceBoxCarriesItsSetting)
{
    frame->settings.unallocated = true;
    ShowFrame();
    // The label is compared with its '&', so moving the access key away from P fails here too.
    EXPECT_EQ(frame->freeSpaceBox->GetLabel(), "Only free space (ski&p photos that still exist as files)");
    EXPECT_TRUE(frame->freeSpaceBox->GetValue());
    // SetValue() sends no event, so no handler copies the new state; the explicit transfer does
    // it.
    frame->freeSpaceBox->SetValue(false);
    frame->TransferDataFromWindow();
    EXPECT_FALSE(frame->settings.unallocated);
    frame->freeSpaceBox->SetValue(true);
    frame->TransferDataFromWindow();
    EXPECT_TRUE(frame->settings.unallocated);
}

TEST_F(MainFrameTest, ThreadsBoxCarriesItsSetting)
{
    // The number is shown as set, however many processors the machine has.
    frame->settings.threads = 3;
    ShowFrame();
    EXPECT_EQ(frame->threadsBox->GetValue(), 3);
    frame->threadsBox->SetValue(1);
    frame->TransferDataFromWindow();
    EXPECT_EQ(frame->settings.threads, 1);
}

TEST_F(MainFrameTest, SizeBoxWithoutANumberKeepsTheLastValue)
{
    ShowFrame();
    Click(frame->segmentedBox);
    IdlePass();
    ASSERT_TRUE(frame->segmentSizeBox->IsEnabled());
    // The copy from the controls goes through them in order and stops at the first one that cannot
    // deliver a value. The segmented box comes before the empty size box and the gap box after it,
    // so this one click shows all three outcomes.
    TypeInto(frame->segmentSizeBox, "");
    TypeInto(frame->gapSizeBox, "77");
    // The number 77 is valid and really is in the box, so a gap size that stays at 152 below is
    // due to the stopped copy and not to failed typing.
    ASSERT_EQ(frame->gapSizeBox->GetValue(), "77");

    Click(frame->segmentedBox);  // the handler copies the controls
    EXPECT_FALSE(frame->settings.segmented);       // before the empty box: copied
    EXPECT_EQ(frame->settings.segmentSize, 8040u);  // the empty box: kept
    EXPECT_EQ(frame->settings.gapSize, 152u);       // after it: kept as well
    // The kept number is not written back by the failed copy. The box stays empty until the
    // settings are next shown in the controls, as after an accepted Browse.
    EXPECT_EQ(frame->segmentSizeBox->GetValue(), "");
}

TEST_F(MainFrameTest, SizeBoxesTakeTheFullUnsignedRange)
{
    ShowFrame();
    Click(frame->segmentedBox);
    IdlePass();
    const struct {
        const char* typed;
        // 4294967295 is the largest value of 32 bits and is stored. 4294967296 is one too many: it
        // must be refused and the old 8040 kept, not wrapped round to 0.
        uint32_t stored;
    } cases[] = {{"4294967295", 4294967295u}, {"0", 0u}, {"4294967296", 8040u}};
    for (const auto& c : cases) {
        // Set again for each row, because the row before leaves 0 behind. Without this, a kept
        // value in the last row would look just like one that had wrapped to 0.
        frame->settings.segmentSize = 8040;
        // ChangeValue() sends no text event, so the transfer on the next line is what does the
        // copying.
        frame->segmentSizeBox->ChangeValue(c.typed);
        frame->TransferDataFromWindow();
        EXPECT_EQ(frame->settings.segmentSize, c.stored) << c.typed;
    }
}

// EXTRACT follows the boxes as they are typed, not only after a Browse.
TEST_F(MainFrameTest, TypedPathsEnableExtractAtOnce)
{
    ShowFrame();
    TypeInto(frame->inputPathBox, "/data/disk.img");
    IdlePass();
    // One path is not enough; EXTRACT needs both, and emptying either has to switch it off again.
    EXPECT_FALSE(frame->extractButton->IsEnabled());
    TypeInto(frame->outputPathBox, "/data/out/pic.jpg");
    IdlePass();
    EXPECT_TRUE(frame->extractButton->IsEnabled());
    TypeInto(frame->inputPathBox, "");
    IdlePass();
    EXPECT_FALSE(frame->extractButton->IsEnabled());

    TypeInto(frame->inputPathBox, "/data/disk.img");
    // The handler of this box copies the other controls as well, which is how the typed paths get
    // into the settings without a Browse.
    Click(frame->segmentedBox);
    IdlePass();
    EXPECT_EQ(frame->settings.inputPath, "/data/disk.img");
    EXPECT_EQ(frame->settings.outputPath, "/data/out/pic.jpg");
}

// Enter in a text box or on a check box neither quits nor starts EXTRACT.
TEST_F(MainFrameTest, EnterInATextBoxOrOnACheckBoxStartsNothingAndQuitsNothing)
{
    ShowFrame();
    // Both paths are filled in so that EXTRACT is enabled; while it was disabled, Enter would have
    // nothing to start and the test would pass for the wrong reason.
    TypeInto(frame->inputPathBox, "/nonexistent/disk.img");
    TypeInto(frame->outputPathBox, "/nonexistent/pic.jpg");
    IdlePass();
    // A dialog that should not appear is answered with OK, so it cannot block the test, and it is
    // recorded in seen, where the check at the end finds it.
    ModalAnswers answers([](wxDialog*) { return wxID_OK; });
    LogCapture log;
    for (wxWindow* box : std::initializer_list<wxWindow*>{frame->inputPathBox, frame->outputPathBox, frame->minSizeBox,
                                                          frame->completeOnlyBox, frame->skipFirstBox,
                                                          frame->dropJunkBox}) {
        box->SetFocus();
        PumpFor(30);
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        // There is no condition to wait for when nothing should happen, so a fixed time is given
        // for a wrong reaction to show itself.
        PumpFor(200);
        EXPECT_FALSE(frame->IsBeingDeleted());
        EXPECT_TRUE(frame->IsShown());
        EXPECT_FALSE(frame->progressDialog);
    }
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(log.Errors().empty());
}

// F1 and Help > Contents open the help; without its book, a message says
// where the book was looked for and where the README is.
TEST_F(MainFrameTest, HelpWithoutItsBookNamesTheReadme)
{
    ShowFrame();
    wxMenuBar* bar = frame->GetMenuBar();
    const int helpMenu = bar->FindMenu("Help");
    // wxNOT_FOUND is -1 and would turn into a huge index in the size_t cast below, so the test has
    // to stop here.
    ASSERT_NE(helpMenu, wxNOT_FOUND);
    wxMenu* menu = bar->GetMenu(size_t(helpMenu));
    ASSERT_EQ(menu->GetMenuItemCount(), 2u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&Contents\tF1");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), ID_ABOUT_MENU);

    MainApp& app = wxGetApp();
    TempFolder program;
    program.Write("README.md", "# Salvora\n");
    // A folder with a README but no help book makes the message predictable, whatever is installed
    // on the machine.
    app.programFolder = program.Path();
    ModalAnswers answers([](wxDialog*) { return wxID_OK; });
    frame->minSizeBox->SetFocus();  // a focused control gets the key first
    PumpFor(30);
    wxUIActionSimulator sim;
    sim.Char(WXK_F1);
    // The key press comes in through the event loop and has to be waited for. The menu event sent
    // below is handled inside its call, so both messages are there when the count is checked.
    ASSERT_TRUE(PumpUntil([&] { return !answers.seen.empty(); }, 3000));
    wxCommandEvent contents(wxEVT_MENU, wxID_HELP_CONTENTS);
    frame->ProcessWindowEvent(contents);
    // The application object outlives this test, so the folder set above must not stay behind for
    // later ones.
    app.programFolder.clear();
    ASSERT_EQ(answers.seen.size(), 2u);
    for (const wxString& seen : answers.seen) {
        wxString text = seen;
        text.Replace("\n", "");  // long lines are broken for the box
        EXPECT_TRUE(text.Contains("The help book Salvora.htb was not found")) << seen;
        EXPECT_TRUE(text.Contains(program.Path("README.md"))) << seen;
    }
}

// A file dropped on the window is the input; dropped on the output box, the output.
TEST_F(MainFrameTest, DroppedFilesBecomePaths)
{
    ShowFrame();
    wxArrayString files;
    // With several files dropped at once the first one counts; this second name must not turn up
    // in either box.
    files.Add("/media/card/dump.img");
    files.Add("/media/card/other.img");
    // GetDropTarget() returns the general base class, while OnDropFiles() belongs to the file
    // variant. Calling it directly stands for a drop without a drag; a null result from any cast
    // ends the test below.
    auto* onPanel = dynamic_cast<wxFileDropTarget*>(frame->panel->GetDropTarget());
    auto* onInput = dynamic_cast<wxFileDropTarget*>(frame->inputPathBox->GetDropTarget());
    auto* onOutput = dynamic_cast<wxFileDropTarget*>(frame->outputPathBox->GetDropTarget());
    ASSERT_TRUE(onPanel && onInput && onOutput);
    EXPECT_TRUE(onPanel->OnDropFiles(10, 10, files));
    EXPECT_EQ(frame->inputPathBox->GetValue(), "/media/card/dump.img");
    EXPECT_TRUE(onOutput->OnDropFiles(10, 10, files));
    EXPECT_EQ(frame->outputPathBox->GetValue(), "/media/card/dump.img");
    files[0] = "/media/card/second.img";
    EXPECT_TRUE(onInput->OnDropFiles(10, 10, files));
    EXPECT_EQ(frame->inputPathBox->GetValue(), "/media/card/second.img");
    // A drop reaches the setting as well as the box, without waiting for another control to copy
    // it.
    EXPECT_EQ(frame->settings.inputPath, "/media/card/second.img");
    // A drop without files is refused with false; the paths from the earlier drops remain, so
    // EXTRACT is enabled below.
    EXPECT_FALSE(onPanel->OnDropFiles(10, 10, wxArrayString()));
    IdlePass();
    EXPECT_TRUE(frame->extractButton->IsEnabled());
}

// Every button and check box has an access key, and no two share one (the
// menu bar's File and Help included).
TEST_F(MainFrameTest, MnemonicsAreThereAndUnique)
{
    ShowFrame();
    // Starts with the two keys the menu bar takes, so a control using F or H counts as a clash.
    std::map<wxChar, wxString> used{{'F', "File"}, {'H', "Help"}};
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             frame->browseInputButton, frame->browseOutputButton, frame->completeOnlyBox, frame->writeReportBox,
             frame->skipFirstBox, frame->skipEverySecondBox, frame->headerAnyButton, frame->headerJfifButton,
             frame->headerExifButton, frame->segmentedBox, frame->reverseBox, frame->sqliteBox, frame->dropJunkBox,
             frame->skipDuplicatesBox, frame->fragmentsBox, frame->freeSpaceBox, frame->extractButton, frame->quitButton,
             frame->helpButton}) {
        const wxString label = w->GetLabel();
        const size_t at = label.find('&');
        ASSERT_NE(at, wxString::npos) << label;
        // An '&' at the very end has no letter after it, and the next line would read past the
        // label.
        ASSERT_LT(at + 1, label.length()) << label;
        // Access keys ignore case, so they are compared in upper case: "ski&p" counts as P.
        const wxChar key = wxToupper(label[at + 1]);
        // emplace() leaves the entry alone when the key is taken and returns false in second;
        // used[key] then still names the control that had it first.
        EXPECT_TRUE(used.emplace(key, label).second) << label << " shares its key with " << used[key];
    }
}

TEST_F(MainFrameTest, PreloadedSettingsAppearWhenShown)
{
    // All these values differ from the defaults, so a control that was not filled from the
    // settings would be noticed.
    frame->settings.headerType = HeaderType::JFIF;
    frame->settings.segmented = true;
    frame->settings.reverseOrder = true;
    frame->settings.segmentSize = 4096;
    frame->settings.gapSize = 0;
    frame->settings.inputPath = "/data/in.db";
    ShowFrame();
    EXPECT_TRUE(frame->headerJfifButton->GetValue());
    EXPECT_FALSE(frame->headerAnyButton->GetValue());
    EXPECT_TRUE(frame->segmentedBox->GetValue());
    EXPECT_TRUE(frame->reverseBox->GetValue());
    EXPECT_EQ(frame->segmentSizeBox->GetValue(), "4096");
    // Zero is a real gap size and has to be shown as a digit, not as an empty box.
    EXPECT_EQ(frame->gapSizeBox->GetValue(), "0");
    EXPECT_EQ(frame->inputPathBox->GetValue(), "/data/in.db");
    // The enabling follows the preloaded setting, although nobody clicked the check box.
    EXPECT_TRUE(frame->segmentSizeBox->IsEnabled());
}

TEST_F(MainFrameTest, RadioButtonsSetTheHeaderType)
{
    ShowFrame();
    const struct {
        wxRadioButton* button;
        HeaderType type;
    } cases[] = {{frame->headerExifButton, HeaderType::EXIF}, {frame->headerJfifButton, HeaderType::JFIF}, {frame->headerAnyButton, HeaderType::Any}};
    // The default choice comes last: in a fresh window it is already selected, and clicking it
    // first would change nothing and so prove nothing.
    for (const auto& c : cases) {
        Click(c.button);
        EXPECT_TRUE(PumpUntil([&] { return frame->settings.headerType == c.type; }, 1000)) << c.button->GetLabel();
    }
}

TEST_F(MainFrameTest, BrowseInputStartsNearTheLastFolderAndTakesTheChoice)
{
    TempFolder scratch;
    const wxString chosen = scratch.Write("memory dump.raw", "bytes");
    // This folder does not exist, so the dialog has to open in its parent, the scratch folder.
    frame->lastPath = scratch.Path("deleted since");
    ShowFrame();
    Click(frame->segmentedBox);
    IdlePass();
    TypeInto(frame->segmentSizeBox, "");  // will be shown again after the Browse

    FileDialogSeen seen;
    wxTEST_DIALOG(SendButton(ID_BROWSE_INPUT), AnswerFileDialog(seen, chosen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Input File Name...");
    EXPECT_EQ(seen.directory, scratch.Path());
    EXPECT_EQ(frame->settings.inputPath, chosen);
    EXPECT_EQ(frame->lastPath, scratch.Path());
    EXPECT_EQ(frame->inputPathBox->GetValue(), chosen);
    // An accepted Browse shows the settings in all controls again, so the emptied box gets back
    // the last number that was stored.
    EXPECT_EQ(frame->segmentSizeBox->GetValue(), "8040");

    // The next Browse starts in the folder of the chosen file; a cancel
    // changes nothing.
    FileDialogSeen again;
    // A different folder is put here on purpose: the next dialog must start beside the current
    // input file, not in lastPath.
    frame->lastPath = "/";
    wxTEST_DIALOG(SendButton(ID_BROWSE_INPUT), AnswerFileDialog(again, "", wxID_CANCEL));
    EXPECT_EQ(again.directory, scratch.Path());
    // SelectInputFile empties the path it is given when cancelled; the stored input path has to
    // survive that.
    EXPECT_EQ(frame->settings.inputPath, chosen);
    EXPECT_EQ(frame->lastPath, "/");
}

TEST_F(MainFrameTest, BrowseOutputKeepsThePathWhenTheChoiceIsRefused)
{
    TempFolder scratch;
    // The current output path supplies both the proposed name and the starting folder; lastPath is
    // left at its initial value.
    frame->settings.outputPath = scratch.Path("first.jpg");
    ShowFrame();

    const wxString closed = scratch.MakeFolder("read only");
    chmod(closed.fn_str(), 0555);

    FileDialogSeen seen;
    LogCapture log;
    {
        // The identity is changed for this one Browse only; the second one, further down, runs
        // without it and is accepted.
        AsOrdinaryUser ordinary;
        wxTEST_DIALOG(SendButton(ID_BROWSE_OUTPUT), AnswerFileDialog(seen, closed + "/x.jpg"));
    }
    EXPECT_EQ(seen.title, "Output File Name...");
    EXPECT_EQ(seen.filename, "first.jpg");
    EXPECT_EQ(seen.directory, scratch.Path());
    EXPECT_EQ(frame->settings.outputPath, scratch.Path("first.jpg"));
    // lastPath still has its starting value, the working directory, so a refused choice is not
    // remembered either.
    EXPECT_EQ(frame->lastPath, wxGetCwd());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].StartsWith("Error - no write permission on this folder:")) << log.Errors()[0];

    FileDialogSeen accepted;
    // The same button works again after a refusal, and this time the choice reaches both the
    // setting and the text box.
    wxTEST_DIALOG(SendButton(ID_BROWSE_OUTPUT), AnswerFileDialog(accepted, scratch.Path("second.jpg")));
    EXPECT_EQ(frame->settings.outputPath, scratch.Path("second.jpg"));
    EXPECT_EQ(frame->outputPathBox->GetValue(), scratch.Path("second.jpg"));
}

TEST_F(MainFrameTest, AboutEntriesOpenTheAboutBox)
{
    ShowFrame();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    wxMenuItem* entry = bar->FindItem(ID_ABOUT_MENU);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetItemLabel(), "&About Salvora...");

    // The program's own menu id and the stock wxID_ABOUT must both open the box. The cast gives
    // the two entries the same type, which a braced list in a range for requires.
    for (int id : {ID_ABOUT_MENU, static_cast<int>(wxID_ABOUT)}) {
        wxString title;
        bool okShown = false;
        wxTEST_DIALOG(
            {
                wxCommandEvent command(wxEVT_MENU, id);
                frame->ProcessWindowEvent(command);
            },
            AnswerDialog<AboutDialog>(
                [&](AboutDialog* d) {
                    title = d->GetTitle();
                    // The same dialog class has a splash mode, so the title alone is not enough:
                    // opened from the menu, it must be out of that mode and show its OK button.
                    okShown = !d->splashMode && d->okButton && d->okButton->IsShown();
                },
                wxID_OK));
        EXPECT_EQ(title, "About Salvora...") << id;
        EXPECT_TRUE(okShown) << id;
    }
}

TEST_F(MainFrameTest, QuitClosesAndHandsBackTheLastFolder)
{
    ShowFrame();
    frame->lastPath = "/srv/evidence";
    // Emptied first, so that the folder seen after the click can only have come from this window
    // closing.
    wxGetApp().lastPath.clear();
    Click(frame->quitButton);
    EXPECT_TRUE(PumpUntil([&] { return wxGetApp().lastPath == "/srv/evidence"; }));
    frame = nullptr;  // destroyed by its own close handling
    PumpFor(50);
}

TEST(Identifiers, FollowTheTableOrderAndStayOutOfLaterDraws)
{
    const wxWindowID ids[] = {ID_SPLASH_TIMER, ID_BROWSE_INPUT,   ID_BROWSE_OUTPUT, ID_HEADER_ANY, ID_HEADER_JFIF,
                              ID_HEADER_EXIF,  ID_SEGMENTED,      ID_SEGMENT_SIZE,  ID_GAP_SIZE,   ID_REVERSE,
                              ID_SQLITE,       ID_PROGRESS_TIMER, ID_MESSAGE,       ID_WORKER,     ID_LAST};
    // The ids run without gaps from 100: ID_SPLASH_TIMER is 100 and ID_LAST, at index 14, is 114.
    // An id inserted in the middle shifts all those after it and fails here.
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i)
        EXPECT_EQ(ids[i], 100 + static_cast<int>(i));
    EXPECT_EQ(ID_ABOUT_MENU, 128);
    // An id drawn while the program runs must lie above 128, otherwise a control could end up with
    // the same number as one of the fixed ids.
    EXPECT_GT(wxNewId(), ID_ABOUT_MENU);
}

}  // namespace salvora
