// The file checks and path helpers both programs rely on: whether an output
// can be written and why not, names without their extension, message lines
// split outside quotes, and the folders a dialog starts in. No display needed.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "AsOrdinaryUser.h"
#include "FileMessages.h"
#include "FilePaths.h"
#include "LogCapture.h"
#include "QuotedLines.h"
#include "TempFolder.h"

namespace salvora {

namespace {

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
    TempFolder scratch;
    const wxString existing = scratch.Write("old.jpg", "bytes");
    const wxString readOnly = scratch.Write("locked.jpg", "bytes");
    chmod(readOnly.fn_str(), 0444);
    const wxString closedFolder = scratch.MakeFolder("closed");
    chmod(closedFolder.fn_str(), 0555);
    const wxString odd = scratch.MakeFolder(oddName);

    struct Case {
        const char* what;
        wxString path;
        bool ok;
        wxString message;  // expected error, "" when none
    };
    const wxString missing = scratch.Path("gone/pic.jpg");
    const Case cases[] = {
        {"empty name", "", false, "Error - invalid filename:\n\n"},
        {"folder missing", missing, false, "Error - folder does not exist:\n" + missing + "\n"},
        {"new file", scratch.Path("new.jpg"), true, ""},
        {"existing writable file", existing, true, ""},
        {"folder not writable", closedFolder + "/pic.jpg", false,
         "Error - no write permission on this folder:\n" + closedFolder + "/pic.jpg\n"},
        {"read-only file", readOnly, false,
         "Error - File is in use, or you do not have write permission:\n" + readOnly + "\n"},
        {"blanks, quotes, non-ASCII", odd + "/" + oddName + ".jpg", true, ""},
    };
    AsOrdinaryUser ordinary;
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(CanWriteFile(wxFileName(c.path)), c.ok) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(log.Errors().empty()) << c.what << ": " << (log.Errors().empty() ? "" : log.Errors()[0]);
        } else {
            ASSERT_EQ(log.Errors().size(), 1u) << c.what;
            EXPECT_EQ(log.Errors()[0], c.message) << c.what;
        }
    }
}

TEST(CanWriteFile, BareNameMeansTheWorkingFolder)
{
    TempFolder scratch;
    const wxString before = wxGetCwd();
    wxSetWorkingDirectory(scratch.Path());
    LogCapture log;
    const bool ok = CanWriteFile(wxFileName("pictures.jpg"));
    wxSetWorkingDirectory(before);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.Errors().empty()) << (log.Errors().empty() ? "" : log.Errors()[0]);
}

// --- RemoveExtension ----------------------------------------------------------

TEST(RemoveExtension, CutsOnlyTheLastExtensionOfTheName)
{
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
        EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), c.lines) << c.text;
    }
}

// --- FolderOf, FileNameOf, NearestExistingFolder ------------------------------

TEST(FolderOf, GivesTheNormalisedFolderAndName)
{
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
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

TEST(NearestExistingFolder, WalksUpToAFolderThatExists)
{
    TempFolder scratch;
    const wxString kept = scratch.MakeFolder("kept");
    const wxString odd = scratch.MakeFolder(oddName);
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

}  // namespace salvora
