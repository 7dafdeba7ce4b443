// The About dialog as About box and as splash, and the two window classes
// that make its look: the stretched picture panel and the text that draws
// only its characters.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "AboutDialog.h"
#include "EventPump.h"
#include "ImagePanel.h"
#include "Platform.h"
#include "TransparentStaticText.h"
#include "WindowTestSupport.h"

namespace salvora {

namespace {

// Every text is fixed here, so a test can compare labels with literals. The two optional texts
// default to empty, which gives the plain About box. The dialog is created on the heap without a
// parent, so each test has to call Destroy() on it.
AboutDialog* MakeAbout(const wxString& buildNote = "", const wxString& extraNotice = "")
{
    return new AboutDialog(nullptr, "Salvora", "Salvora Version 2.6", "Rights line", "Licence line", buildNote,
                           extraNotice);
}

// Walks only the direct children of the picture panel and keeps those of the text class. Anything
// nested deeper or of another class, such as a button, is not counted, and the expected totals
// below rely on that.
std::vector<TransparentStaticText*> Texts(AboutDialog* about)
{
    std::vector<TransparentStaticText*> texts;
    for (wxWindow* child : about->imagePanel->GetChildren())
        if (auto* text = dynamic_cast<TransparentStaticText*>(child))
            texts.push_back(text);
    return texts;
}

// Runs body shortly after the next modal loop starts; ends that loop with
// wxID_ABORT after limitMs so a dialog that fails to close cannot hang the run.
class ModalWatch : public wxTimer {
public:
    // The timer starts in the constructor, so a watch must be created before ShowModal(), which
    // blocks. The first tick then arrives inside the modal loop.
    ModalWatch(std::function<void()> body_, int afterMs, int limitMs_) : body(std::move(body_)), limitMs(limitMs_)
    {
        StartOnce(afterMs);
    }
    bool fired = false;

    void Notify() override
    {
        // One timer serves two phases: the first tick runs body, the second is the time limit. The
        // limit counts from the end of body, so 1500 and 3000 give an abort about 4500 ms after
        // construction.
        if (!fired) {
            fired = true;
            body();
            if (Open())
                StartOnce(limitMs);
            return;
        }
        // The dialog may have closed in the meantime, and then there is nothing to end. Otherwise
        // wxID_ABORT makes a test that expects wxID_OK fail instead of hanging.
        if (wxDialog* open = Open())
            open->EndModal(wxID_ABORT);
    }

private:
    static wxDialog* Open()
    {
        // Looks the dialog up at each call instead of holding a pointer, because body may already
        // have ended it. Dialogs that are not modal are passed over.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                return d;
        return nullptr;
    }
    std::function<void()> body;
    int limitMs;
};

// The share of pixels in rect that are close to colour.
double Share(const wxImage& image, const wxRect& rect, const wxColour& colour)
{
    int hits = 0, all = 0;
    for (int y = rect.y; y < rect.GetBottom(); ++y)
        for (int x = rect.x; x < rect.GetRight(); ++x) {
            ++all;
            // All three channels must be within 40. Against pure red, a half-blended text pixel
            // such as (255, 128, 0) is off by 128 in green and does not count.
            if (std::abs(image.GetRed(x, y) - colour.Red()) < 40 && std::abs(image.GetGreen(x, y) - colour.Green()) < 40 &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) < 40)
                ++hits;
        }
    // An empty rectangle gives 0 instead of a division by zero.
    return all ? static_cast<double>(hits) / all : 0;
}

}  // namespace

TEST(AboutDialog, AboutBoxShowsTitleBuildLineAndTexts)
{
    // The build note is appended to the build line and adds no label, while the extra notice gets
    // a label of its own. That is why the second case expects 7 texts and not 8.
    const struct {
        const char* buildNote;
        const char* extraNotice;
        wxString buildLine;
        size_t texts;
    } cases[] = {
        {"", "", "  Build: " + PlatformFamily() + "-unicode" + ProcessorSuffix(), 6},
        {" beta", "Extra line", "  Build: " + PlatformFamily() + "-unicode" + ProcessorSuffix() + " beta", 7},
    };
#if defined(__linux__) && defined(__x86_64__)
    // The expected lines come from the platform helpers themselves, so a wrong helper could go
    // unnoticed. This literal pins their result for one platform.
    EXPECT_EQ(cases[0].buildLine, "  Build: Linux-unicode-x64");
#endif
    for (const auto& c : cases) {
        AboutDialog* about = MakeAbout(c.buildNote, c.extraNotice);
        EXPECT_EQ(about->GetTitle(), "About Salvora...");
        EXPECT_EQ(about->buildText, c.buildLine);
        EXPECT_EQ(about->buildLabel->GetLabel(), c.buildLine);
        EXPECT_EQ(about->versionLabel->GetLabel(), "Salvora Version 2.6");
        EXPECT_EQ(about->versionLabel->GetForegroundColour(), wxColour(255, 255, 0));
        EXPECT_EQ(about->licenceLabel->GetForegroundColour(), wxColour(0, 187, 85));
        EXPECT_TRUE(about->licenceLabel->HasFlag(wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL));
        const auto texts = Texts(about);
        EXPECT_EQ(texts.size(), c.texts) << c.extraNotice;
        if (*c.extraNotice) {
            auto extra = std::find_if(texts.begin(), texts.end(),
                                      [&](TransparentStaticText* t) { return t->GetLabel() == c.extraNotice; });
            // Stops the test before the end iterator would be dereferenced.
            ASSERT_NE(extra, texts.end());
            EXPECT_EQ((*extra)->GetForegroundColour(), wxColour(0, 128, 255));
            EXPECT_TRUE((*extra)->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
        }
        // The maker's address is the vendor's own (as in the package's
        // maintainer address), no placeholder of a reserved example domain.
        for (TransparentStaticText* text : texts)
            EXPECT_FALSE(text->GetLabel().Contains(".example")) << text->GetLabel();
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [](TransparentStaticText* t) { return t->GetLabel() == "www.tarvelsoftware.com"; }),
                  texts.end());
        EXPECT_FALSE(about->HasFlag(wxRESIZE_BORDER));
        about->Destroy();
    }
    // Destroy() only queues a top-level window for deletion. Pumping events lets the deletion
    // happen before the next test.
    PumpFor(30);
}

TEST(AboutDialog, AboutBoxStaysOpenUntilOk)
{
    AboutDialog* about = MakeAbout();
    // Both flags start with the value that fails, so a body that never runs cannot pass the test.
    bool shownAfterASecondAndAHalf = false, okVisible = false;
    ModalWatch watch(
        [&] {
            shownAfterASecondAndAHalf = about->IsShown();
            okVisible = about->okButton->IsShownOnScreen();
            wxUIActionSimulator sim;
            const wxRect ok = about->okButton->GetScreenRect();
            // Position plus half the size is the button's centre. The yield that follows lets the
            // button see the pointer arrive before it is pressed.
            sim.MouseMove(ok.GetPosition() + ok.GetSize() / 2);
            wxYield();
            sim.MouseClick();
        },
        1500, 3000);
    const int result = about->ShowModal();
    EXPECT_TRUE(shownAfterASecondAndAHalf);
    EXPECT_TRUE(okVisible);
    EXPECT_EQ(result, wxID_OK) << "the OK button did not end the dialog";
    about->Destroy();
    PumpFor(30);
}

TEST(AboutDialog, SplashClosesItselfAfterASecond)
{
    AboutDialog* about = MakeAbout();
    about->splashMode = true;
    // Again the opposite of what is expected, in case the watch never fires.
    bool okVisible = true, centred = false;
    ModalWatch watch(
        [&] {
            okVisible = about->okButton->IsShown();
            const wxRect screen(wxGetDisplaySize());
            const wxPoint middle = about->GetScreenRect().GetPosition() + about->GetSize() / 2;
            // A few pixels of slack absorb integer halving: a dialog 501 wide at x = 709 on a 1920
            // screen has its middle at 959, not 960.
            centred = std::abs(middle.x - screen.width / 2) < 4 && std::abs(middle.y - screen.height / 2) < 4;
        },
        300, 4000);
    // A steady clock is not moved by changes to the system time. The 900 ms bound below leaves
    // some room for timer inaccuracy, and the watch's abort serves as the upper bound.
    const auto start = std::chrono::steady_clock::now();
    const int result = about->ShowModal();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, wxID_OK) << "the splash did not close itself";
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_FALSE(okVisible);
    EXPECT_TRUE(centred);
    // The timer must be gone once the dialog has ended, so that no late tick reaches it.
    EXPECT_EQ(about->closeTimer, nullptr);
    about->Destroy();
    PumpFor(30);
}

// A panel carrying a two-colour picture (red top, blue bottom) and texts on it.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "paint", wxPoint(20, 20), wxSize(300, 200));
        panel = new wxImagePanel(frame);
        // Two pixels are enough: stretched over the panel, each one fills half of the height.
        wxImage picture(1, 2);
        picture.SetRGB(0, 0, 255, 0, 0);
        picture.SetRGB(0, 1, 0, 0, 255);
        panel->SetBitmap(wxBitmap(picture));
        panel->SetStretch(true);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        // Being on screen does not yet mean being painted, hence the further pumping after this
        // wait.
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        PumpFor(150);
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpFor(30);
    }
    wxFrame* frame = nullptr;
    wxImagePanel* panel = nullptr;
};

TEST_F(PaintTest, PanelStretchesItsPictureOverTheWholeArea)
{
    const wxImage shot = CaptureWindow(panel);
    const wxSize size = panel->GetClientSize();
    // Two rows on each side of the middle are left out, since scaling may blend the colours there.
    // In a panel 160 high, the blue area starts at row 82.
    EXPECT_GT(Share(shot, wxRect(0, 0, size.x, size.y / 2 - 2), *wxRED), 0.95);
    EXPECT_GT(Share(shot, wxRect(0, size.y / 2 + 2, size.x, size.y / 2 - 2), *wxBLUE), 0.95);
}

TEST_F(PaintTest, TextDrawsOnlyItsCharactersWhereItsAlignmentSays)
{
    const struct {
        long style;
        bool centred;
    } cases[] = {{0, false}, {wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, true}};
    for (const auto& c : cases) {
        // The box ends at y = 70, within the red half, so red is the only background expected
        // around the letters.
        auto* text = new TransparentStaticText(panel, wxID_ANY, "WWWW", wxPoint(10, 10), wxSize(200, 60),
                                               wxTRANSPARENT_WINDOW | c.style, "staticText");
        text->SetFont(wxFontInfo(12).Bold());
        text->SetForegroundColour(wxColour(255, 255, 0));
        text->Refresh();
        PumpFor(150);
        const wxImage shot = CaptureWindow(panel);
        // GetRect() is relative to the parent panel, which is also what was captured, so it serves
        // directly as image coordinates.
        const wxRect area = text->GetRect();
        // The picture shows around the characters: nothing is filled.
        EXPECT_GT(Share(shot, area, *wxRED), 0.6) << c.style;
        // For the 200 by 60 box each area is 66 by 20 pixels: one at (10, 10), the other at (76,
        // 30). A longer label or larger font could reach into both and break the checks for
        // exactly 0.
        const wxRect topLeft(area.x, area.y, area.width / 3, area.height / 3);
        const wxRect middle(area.x + area.width / 3, area.y + area.height / 3, area.width / 3, area.height / 3);
        const double yellowTopLeft = Share(shot, topLeft, wxColour(255, 255, 0));
        const double yellowMiddle = Share(shot, middle, wxColour(255, 255, 0));
        // Thin strokes cover little of an area, so a small share proves that text is there. The
        // other area must hold none at all, which rules out text drawn in both places.
        if (c.centred) {
            EXPECT_GT(yellowMiddle, 0.02);
            EXPECT_EQ(yellowTopLeft, 0);
        } else {
            EXPECT_GT(yellowTopLeft, 0.02);
            EXPECT_EQ(yellowMiddle, 0);
        }
        // Removes the label so that the next case is drawn on the bare picture.
        text->Destroy();
        PumpFor(30);
    }
}

}  // namespace salvora
