// MyLogGui: how the main thread's messages reach the user.

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>

#include "DesktopRun.h"
#include "MainApp.h"

namespace salvora {

namespace {

// Yields an empty string both when the clipboard cannot be opened and when it holds no text.
wxString ClipboardText()
{
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    return text;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return on failure.
void PutOnClipboard(const wxString& text)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

// What the message box looked like when it was answered; the message stays empty and style stays 0
// if none came up.
struct Shown {
    wxString message;
    wxString okLabel;
    wxString cancelLabel;
    long style = 0;
};

// Each test gets its own MyLogGui and a clipboard seeded with "before", so an untouched clipboard
// can be told from a written one.
class LogTarget : public ::testing::Test {
protected:
    wxLog* previous = nullptr;
    void SetUp() override
    {
        wxTheApp->SetAppDisplayName("Salvora");
        previous = wxLog::SetActiveTarget(new MyLogGui);
        PutOnClipboard("before");
    }
    // SetActiveTarget returns the target it replaces, so one expression restores the previous
    // target and deletes the MyLogGui.
    void TearDown() override { delete wxLog::SetActiveTarget(previous); }

    // Logs through MyLogGui and answers its one message box with answer.
    Shown Show(void (*log)(), int answer)
    {
        Shown shown;
        ModalAnswers answers([&shown, answer](wxDialog* dialog) {
            auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
            if (box) {
                shown.message = box->GetMessage();
                shown.okLabel = box->GetOKLabel();
                shown.cancelLabel = box->GetCancelLabel();
                shown.style = box->GetMessageDialogStyle();
            }
            return answer;
        });
        log();
        // Must run while answers is in scope, so that a box raised by the flush is answered by the
        // hook instead of waiting for a user.
        wxLog::FlushActive();
        return shown;
    }
};

}  // namespace

TEST_F(LogTarget, ErrorOffersCopyWhichPutsTheTextOnTheClipboard)
{
    // The labels are swapped against the ids: wxID_OK is the button labelled as copy, wxID_CANCEL
    // the one labelled OK.
    const Shown shown = Show([] { wxLogError("Error - File not found:\n/some/path"); }, wxID_OK);
    EXPECT_EQ(shown.message, "Error - File not found:\n/some/path");
    EXPECT_TRUE(shown.style & wxICON_ERROR);
    EXPECT_TRUE(shown.style & wxCANCEL_DEFAULT);  // the OK-labelled button is the default
    // Stock labels: this toolkit keeps them as its own stock names ("gtk-copy").
    EXPECT_TRUE(shown.okLabel.Lower().Contains("copy")) << shown.okLabel;
    EXPECT_TRUE(shown.cancelLabel.Lower().Contains("ok")) << shown.cancelLabel;
    EXPECT_EQ(ClipboardText(), "Error - File not found:\n/some/path");
}

TEST_F(LogTarget, ErrorDismissedWithOkLeavesTheClipboardAlone)
{
    // wxID_CANCEL presses the button labelled OK, so "before" has to survive.
    Show([] { wxLogError("an error"); }, wxID_CANCEL);
    EXPECT_EQ(ClipboardText(), "before");
}

TEST_F(LogTarget, InformationHasOneOkButton)
{
    const Shown shown = Show([] { wxLogMessage("Found 0 Headers."); }, wxID_OK);
    EXPECT_EQ(shown.message, "Found 0 Headers.");
    EXPECT_FALSE(shown.style & wxCANCEL);
    EXPECT_TRUE(shown.style & wxICON_INFORMATION);
    EXPECT_EQ(ClipboardText(), "before");
}

}  // namespace salvora
