// The desktop program's overwrite question and file dialogs, answered by
// the test as the user would.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "AsOrdinaryUser.h"
#include "EventPump.h"
#include "FileDialogs.h"
#include "FilePaths.h"
#include "LogCapture.h"
#include "TempFolder.h"
#include "WindowTestSupport.h"

namespace salvora {

// --- ConfirmOverwrite ---------------------------------------------------------

TEST(ConfirmOverwrite, AsksWithThePathAndReturnsTheAnswer)
{
    // The answers differ per row, so a function that returned one fixed button would fail. An
    // empty path gets its own wording: no path line, and an exclamation mark in place of the
    // colon.
    const struct {
        wxString path, message;
        int answer;
    } cases[] = {
        {"/data/pic00001.jpg",
         "File already exists:\n\n/data/pic00001.jpg\n\nDo you want to Overwrite the file?\n", wxID_YES},
        {"", "File already exists!\n\nDo you want to Overwrite the file?\n", wxID_NO},
    };
    for (const auto& c : cases) {
        wxString message, caption;
        long style = 0;
        int result = 0;
        // The hook takes the place of the modal loop: the dialog is handed to the lambda and
        // c.answer becomes its result. Its texts are copied there, while the dialog is known to
        // exist, and compared after the call.
        wxTEST_DIALOG(result = ConfirmOverwrite(nullptr, c.path),
                      AnswerDialog<wxMessageDialog>(
                          [&](wxMessageDialog* d) {
                              message = d->GetMessage();
                              caption = d->GetCaption();
                              style = d->GetMessageDialogStyle();
                          },
                          c.answer));
        EXPECT_EQ(result, c.answer);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(caption, "Warning");
        // The mask leaves other style bits out of the comparison. Comparing with the whole mask
        // matters because wxYES_NO is itself two bits: a plain truth test would pass with just one
        // of them set.
        EXPECT_EQ(style & (wxYES_NO | wxICON_WARNING), wxYES_NO | wxICON_WARNING);
        EXPECT_FALSE(style & wxNO_DEFAULT);  // Yes is the default button
    }
}

// --- SelectInputFile / SelectOutputFile ---------------------------------------

TEST(SelectInputFile, OpensInTheNearestFolderAndHandsBackTheChoice)
{
    TempFolder scratch;
    const wxString chosen = scratch.Write("disk image.dd", "bytes");
    // This folder does not exist, so the dialog has to open in its nearest existing parent, the
    // scratch folder. The path below lies in yet another folder, which must not decide where the
    // dialog starts.
    wxString folder = scratch.Path("deleted");
    wxString path = "/old/input.db";
    FileDialogSeen seen;
    int result = 0;
    // The empty last argument selects the default title; the cancel test below passes one of its
    // own.
    wxTEST_DIALOG(result = SelectInputFile(nullptr, "All Files (*.*)|*.*||", folder, path, ""),
                  AnswerFileDialog(seen, chosen));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(seen.title, "Select Input File...");
    EXPECT_EQ(seen.directory, scratch.Path());
    EXPECT_EQ(seen.filename, "input.db");  // the current path is proposed as it stands
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
    // Files without an extension must stay visible, and no blank choice.
    EXPECT_EQ(seen.wildcard, "All Files (*.*)|*");
    EXPECT_EQ(path, chosen);
    // An accepted choice replaces the remembered folder with the one that holds the chosen file.
    EXPECT_EQ(folder, scratch.Path());
}

TEST(SelectInputFile, CancelEmptiesThePathAndKeepsTheFolder)
{
    wxString folder = "/tmp";
    wxString path = "/tmp/input.db";
    FileDialogSeen seen;
    int result = 0;
    wxTEST_DIALOG(result = SelectInputFile(nullptr, "All Files (*.*)|*.*||", folder, path, "Input File Name..."),
                  AnswerFileDialog(seen, "", wxID_CANCEL));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(seen.title, "Input File Name...");
    // SelectOutputFile behaves differently here and keeps its path on a cancel. A caller that
    // wants to keep the old input path has to pass a copy.
    EXPECT_EQ(path, "");
    EXPECT_EQ(folder, "/tmp");
}

TEST(SelectOutputFile, ProposesTheNameAndAcceptsAWritableChoice)
{
    TempFolder scratch;
    const wxString chosen = scratch.Path("found pictures.jpg");
    wxString folder = scratch.Path();
    // The folder of this path differs from the folder argument, which shows that the name comes
    // from the one and the starting directory from the other.
    wxString path = "/elsewhere/old name.jpg";
    FileDialogSeen seen;
    int result = 0;
    wxTEST_DIALOG(result = SelectOutputFile(nullptr, "JPEG Files (*.jpg)|*.jpg||", folder, path, ""),
                  AnswerFileDialog(seen, chosen));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(seen.title, "Select Output File Name...");
    EXPECT_EQ(seen.filename, "old name.jpg");  // name and extension only
    EXPECT_EQ(seen.directory, scratch.Path());
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(folder, scratch.Path());
}

TEST(SelectOutputFile, RefusesANameThatCannotBeWritten)
{
    TempFolder scratch;
    const wxString closed = scratch.MakeFolder("closed");
    // Mode 0555 leaves reading and entering allowed, so the dialog can still go there; creating a
    // file is what fails.
    chmod(closed.fn_str(), 0555);
    wxString folder = scratch.Path();
    wxString path;
    FileDialogSeen seen;
    int result = 0;
    LogCapture log;
    {
        // The inner block limits the changed identity to the call. It ends before the checks and
        // before the scratch folder is cleaned up.
        AsOrdinaryUser ordinary;
        wxTEST_DIALOG(result = SelectOutputFile(nullptr, "JPEG Files (*.jpg)|*.jpg||", folder, path, "t"),
                      AnswerFileDialog(seen, closed + "/out.jpg"));
    }
    // The dialog itself was answered with OK: the refusal comes afterwards and reaches the caller
    // as a cancel plus one logged error.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(seen.filename, "");  // nothing to propose for an empty path
    // This has to be an ASSERT, since the next line reads element 0, which an empty list does not
    // have.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].StartsWith("Error - no write permission on this folder:")) << log.Errors()[0];
}

TEST(SelectOutputFile, CancelLeavesBothArgumentsAlone)
{
    wxString folder = "/tmp";
    wxString path = "/tmp/out.jpg";
    FileDialogSeen seen;
    int result = 0;
    wxTEST_DIALOG(result = SelectOutputFile(nullptr, "JPEG Files (*.jpg)|*.jpg||", folder, path, "t"),
                  AnswerFileDialog(seen, "", wxID_CANCEL));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(path, "/tmp/out.jpg");
    EXPECT_EQ(folder, "/tmp");
}

}  // namespace salvora

namespace salvora {

// A path typed into the dialog's name box names its own folder: that folder
// is remembered, not the one the dialog was showing.
TEST(SelectOutputFile, RemembersTheFolderOfATypedPath)
{
    TempFolder scratch;
    const wxString shown = scratch.MakeFolder("shown");
    const wxString typed = scratch.MakeFolder("typed") + "/pic.jpg";
    wxString folder = shown;
    wxString path;
    int result = 0;
    // AnswerFileDialog does not fit here: it calls SetPath, which would move the dialog into the
    // typed folder too, and the two folders could no longer be told apart.
    wxTEST_DIALOG(result = SelectOutputFile(nullptr, "JPEG Files (*.jpg)|*.jpg||", folder, path, ""),
                  AnswerDialog<wxFileDialog>(
                      [&](wxFileDialog* dialog) {
                          // The name box holds a whole path, as a user may type; the
                          // library's API asserts a bare name, so its check is off here.
                          const wxAssertHandler_t checks = wxSetAssertHandler(nullptr);
                          dialog->SetFilename(typed);
                          wxSetAssertHandler(checks);
                          // The wait's result is not checked here; if it runs out, the path
                          // comparison after the dialog fails instead.
                          PumpUntil([&] { return dialog->GetPath() == typed; }, 2000);
                          // The dialog still shows the folder it opened in.
                          EXPECT_EQ(dialog->GetDirectory(), shown);
                      },
                      wxID_OK));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(path, typed);
    EXPECT_EQ(folder, scratch.Path("typed"));
}

}  // namespace salvora
