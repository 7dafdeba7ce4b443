// The file checks and path helpers the desktop program relies on, and its
// overwrite question and file dialogs.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "FileCommon.h"
#include "FileDialogs.h"
#include "GuiTestSupport.h"

namespace {

// The fallback folder depends on the user and system, so the expected value is asked from
// wxWidgets and not written as a literal.
wxString Documents()
{
    return wxStandardPaths::Get().GetAppDocumentsDir();
}

// A name with blanks, quotes and letters outside ASCII: paths like it come
// from real disks and must pass through every check unharmed.
const wxString oddName = wxString::FromUTF8("Fotos \"2019\" Ærø ü");

}  // namespace

// --- CanWriteFile -------------------------------------------------------------

TEST(CanWriteFile, AnswersEachCaseWithItsMessage)
{
    ScratchFolder scratch;
    const wxString existing = scratch.MakeFile("old.jpg");
    const wxString readOnly = scratch.MakeFile("locked.jpg");
    chmod(readOnly.fn_str(), 0444);
    const wxString closedFolder = scratch.MakeFolder("closed");
    // Without the write bit a folder can still be entered and listed, but no file can be created
    // in it. The path tested inside it therefore names a file that does not exist.
    chmod(closedFolder.fn_str(), 0555);
    const wxString odd = scratch.MakeFolder(oddName);

    struct Case {
        const char* what;
        wxString path;
        bool ok;
        wxString message;  // expected error, "" when none
    };
    // The folder "gone" is never created. The expected message still names the whole file path,
    // not just the folder.
    const wxString missing = scratch.Join("gone/pic.jpg");
    const Case cases[] = {
        {"empty name", "", false, "Error - invalid filename:\n\n"},
        {"folder missing", missing, false, "Error - folder does not exist:\n" + missing + "\n"},
        {"new file", scratch.Join("new.jpg"), true, ""},
        {"existing writable file", existing, true, ""},
        {"folder not writable", closedFolder + "/pic.jpg", false,
         "Error - no write permission on this folder:\n" + closedFolder + "/pic.jpg\n"},
        {"read-only file", readOnly, false,
         "Error - File is in use, or you do not have write permission:\n" + readOnly + "\n"},
        {"blanks, quotes, non-ASCII", odd + "/" + oddName + ".jpg", true, ""},
    };
    // Root passes permission checks whatever the mode bits say, so the two refusals for missing
    // rights can only be seen as an ordinary user. The files are prepared before the switch.
    AsOrdinaryUser ordinary;
    for (const Case& c : cases) {
        // A new capture for each case, so that the count of one error below cannot include
        // messages from an earlier case.
        LogCapture log;
        EXPECT_EQ(CanWriteFile(wxFileName(c.path)), c.ok) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(log.errors.empty()) << c.what << ": " << (log.errors.empty() ? "" : log.errors[0]);
        } else {
            ASSERT_EQ(log.errors.size(), 1u) << c.what;
            EXPECT_EQ(log.errors[0], c.message) << c.what;
        }
    }
}

TEST(CanWriteFile, BareNameMeansTheWorkingFolder)
{
    ScratchFolder scratch;
    const wxString before = wxGetCwd();
    // A name without a folder part has to be judged by the process's working folder, so that
    // folder is made one known to be writable.
    wxSetWorkingDirectory(scratch.Path());
    LogCapture log;
    const bool ok = CanWriteFile(wxFileName("pictures.jpg"));
    // The working folder belongs to the whole process. It is put back before scratch goes out of
    // scope, and the FolderOf test below reads it too.
    wxSetWorkingDirectory(before);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.errors.empty()) << (log.errors.empty() ? "" : log.errors[0]);
}

// --- RemoveExtension ----------------------------------------------------------

TEST(RemoveExtension, CutsOnlyTheLastExtensionOfTheName)
{
    // Each result keeps its folder part, and a dot counts only in the name after the last slash.
    // For "/data/pictures..jpg" removing ".jpg" alone would leave "/data/pictures.", so the
    // expected result also lacks the dot before it.
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"/data/pictures.jpg", "/data/pictures"},
        {"/data/pictures", "/data/pictures"},              // no dot at all
        {"/data.d/pictures", "/data.d/pictures"},          // the dot is in a folder
        {"/data/archive.tar.gz", "/data/archive.tar"},     // two extensions keep the first
        {"/data/pictures..jpg", "/data/pictures"},         // dots before it go too
        {"pictures.", "pictures"},
        {".jpg", ".jpg"},                                  // a dot at the very start stays
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveExtension(c.path), c.base) << c.path;
}

// --- SplitQuotedLines ---------------------------------------------------------

TEST(SplitQuotedLines, SplitsAtLineFeedsOutsideQuotes)
{
    // Quotes group text and are themselves dropped. In the case "a, line feed, b" followed by a
    // line feed and c, the first line feed lies inside the quotes and is copied, while the second
    // lies outside and ends the element, which gives two elements. The last case shows the effect
    // on a message: a path containing quotes loses them.
    const struct {
        const char* text;
        std::vector<wxString> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},               // no empty last element
        {"one\n\ntwo", {"one", "", "two"}},           // empty line kept
        {"\"a\nb\"\nc", {"a\nb", "c"}},               // line feed inside quotes stays
        {"\"a\"\"b\"", {"a\"b"}},                     // doubled quote inside quotes
        {"\"\"", {""}},                               // empty quoted section
        {"a\r\nb", {"a\r", "b"}},                     // carriage returns are copied
        {"Error - folder does not exist:\n/x y/\"q\".jpg\n",
         {"Error - folder does not exist:", "/x y/q.jpg"}},
    };
    for (const auto& c : cases) {
        const wxArrayString got = SplitQuotedLines(c.text);
        // Copied into a vector so that one comparison covers both the number of elements and their
        // contents.
        EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), c.lines) << c.text;
    }
}

// --- FolderOf, FileNameOf, NearestExistingFolder ------------------------------

TEST(FolderOf, GivesTheNormalisedFolderAndName)
{
    // The folder comes back without a trailing separator, except for the root. Dots are resolved
    // from the text alone, so "/data/sub" need not exist. A bare name belongs to the working
    // folder, which is why that expected value is read at run time.
    const struct {
        wxString path, folder, name;
    } cases[] = {
        {"/data/image.db", "/data", "image.db"},
        {"/image.db", "/", "image.db"},  // the root keeps its separator
        {"/data/./sub/../image.db", "/data", "image.db"},
        {"image.db", wxGetCwd(), "image.db"},
        {"/data/noext", "/data", "noext"},
    };
    for (const auto& c : cases) {
        // Both helpers get the same path, so the folder and the name must come from the same split
        // of it.
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

TEST(NearestExistingFolder, WalksUpToAFolderThatExists)
{
    ScratchFolder scratch;
    const wxString kept = scratch.MakeFolder("kept");
    const wxString odd = scratch.MakeFolder(oddName);
    // From kept + "/a/b" the search drops "b", then "a", and stops at kept, the first folder that
    // exists. The root always exists but is not accepted as an answer: reaching it, or starting
    // from it or from an empty string, gives the documents folder.
    const struct {
        const char* what;
        wxString folder, expected;
    } cases[] = {
        {"existing folder", kept, kept},
        {"deleted folder inside an existing one", kept + "/deleted", kept},
        {"two missing levels", kept + "/a/b", kept},
        {"blanks, quotes, non-ASCII", odd, odd},
        {"missing folder under such a name", odd + "/gone", odd},
        {"root", "/", Documents()},
        {"removed drive: only the root is left", "/no-such-mount-salvora/a/b", Documents()},
        {"nothing", "", Documents()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestExistingFolder(c.folder), c.expected) << c.what;
}

// --- ConfirmOverwrite ---------------------------------------------------------

TEST(ConfirmOverwrite, AsksWithThePathAndReturnsTheAnswer)
{
    // An empty path gets its own wording without a blank gap where the name would stand. The two
    // cases use different answers, so a function that returned a constant would fail one of them.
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
        // The macro intercepts the modal call, so no box waits for a user. The dialog's properties
        // are copied inside the callback because the dialog belongs to ConfirmOverwrite and cannot
        // be reached afterwards.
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
        // wxYES_NO is made of two bits, so the masked value is compared with the full mask. A test
        // for nonzero would also accept a box with just one of the flags.
        EXPECT_EQ(style & (wxYES_NO | wxICON_WARNING), wxYES_NO | wxICON_WARNING);
        EXPECT_FALSE(style & wxNO_DEFAULT);  // Yes is the default button
    }
}

// --- SelectInputFile / SelectOutputFile ---------------------------------------

TEST(SelectInputFile, OpensInTheNearestFolderAndHandsBackTheChoice)
{
    ScratchFolder scratch;
    const wxString chosen = scratch.MakeFile("disk image.dd");
    // This folder does not exist, so the dialog has to open in its parent, the scratch folder. The
    // folder of the old path, "/old", plays no part; only the file name is taken from it.
    wxString folder = scratch.Join("deleted");
    wxString path = "/old/input.db";
    FileDialogSeen seen;
    int result = 0;
    wxTEST_DIALOG(result = SelectInputFile(nullptr, "All Files (*.*)|*.*||", folder, path, ""),
                  AnswerFileDialog(seen, chosen));
    EXPECT_EQ(result, wxID_OK);
    // An empty title argument selects this default.
    EXPECT_EQ(seen.title, "Select Input File...");
    EXPECT_EQ(seen.directory, scratch.Path());
    EXPECT_EQ(seen.filename, "input.db");  // the current path is proposed as it stands
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
    // Files without an extension must stay visible, and no blank choice.
    EXPECT_EQ(seen.wildcard, "All Files (*.*)|*");
    // Both arguments are also results: path receives the chosen file and folder its folder,
    // replacing the deleted one for the next call.
    EXPECT_EQ(path, chosen);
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
    // Cancelling clears the input path, unlike SelectOutputFile, which leaves its path alone. A
    // caller that wants to keep the old input must hold a copy.
    EXPECT_EQ(path, "");
    EXPECT_EQ(folder, "/tmp");
}

TEST(SelectOutputFile, ProposesTheNameAndAcceptsAWritableChoice)
{
    ScratchFolder scratch;
    // The file is not created, so this covers the usual case of a new name in a writable folder.
    const wxString chosen = scratch.Join("found pictures.jpg");
    wxString folder = scratch.Path();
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
    // The question about an existing file is left to the file dialog through this flag.
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(folder, scratch.Path());
}

TEST(SelectOutputFile, RefusesANameThatCannotBeWritten)
{
    ScratchFolder scratch;
    const wxString closed = scratch.MakeFolder("closed");
    chmod(closed.fn_str(), 0555);
    wxString folder = scratch.Path();
    wxString path;
    FileDialogSeen seen;
    int result = 0;
    // Declared outside the inner block so that the errors can still be read after the
    // ordinary-user scope has ended.
    LogCapture log;
    {
        AsOrdinaryUser ordinary;
        wxTEST_DIALOG(result = SelectOutputFile(nullptr, "JPEG Files (*.jpg)|*.jpg||", folder, path, "t"),
                      AnswerFileDialog(seen, closed + "/out.jpg"));
    }
    // The dialog was answered with a name, yet the result is the same as for a cancel. A caller
    // thus has a single value to test, and the reason is found only in the log.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(seen.filename, "");  // nothing to propose for an empty path
    // Must hold before the first error is read, or the index would be out of range.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.errors[0].StartsWith("Error - no write permission on this folder:")) << log.errors[0];
}

TEST(SelectOutputFile, CancelLeavesBothArgumentsAlone)
{
    // Both start non-empty, so that clearing either one on cancel would be noticed.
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
