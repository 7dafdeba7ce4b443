// How a run ends on the desktop: the notice's words and icon, and the result
// box breaking long lines (a deep path) without changing what Copy takes.

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "DesktopRun.h"
#include "MainApp.h"
#include "RunEndText.h"

namespace salvora {

// Each row goes through both functions: the notice takes all three inputs, the icon the run's end
// alone. Empty text adds no line, and in the Failed row the error's inner line break becomes a
// space while its trailing one is dropped.
TEST(RunEndTextTest, NoticeWordsAndIcons)
{
    const struct {
        RunEnd end;
        const char* firstError;
        const char* stoppedAt;
        const char* notice;
        int icon;
    } cases[] = {
        {RunEnd::Complete, "", "", "Execution complete.", wxICON_INFORMATION},
        {RunEnd::Cancelled, "", "", "Extraction cancelled.", wxICON_WARNING},
        {RunEnd::Cancelled, "", "1.00 GiB of 8.00 GiB (12%)", "Extraction cancelled.\nStopped at 1.00 GiB of 8.00 GiB (12%).",
         wxICON_WARNING},
        {RunEnd::Failed, "Error - File not found:\n/x/in.bin\n", "", "Extraction failed.\nError - File not found: /x/in.bin",
         wxICON_ERROR},
        {RunEnd::Failed, "", "", "Extraction failed.", wxICON_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunEndNotice(c.end, c.firstError, c.stoppedAt), c.notice);
        EXPECT_EQ(RunEndIcon(c.end), c.icon);
    }
}

TEST(RunEndTextTest, WrapsLongLinesOnly)
{
    // A break at a space replaces that space; a word longer than the width is cut with nothing
    // dropped. At width 8, "/long/path/here ok" is cut after "/long/pa", then "th/here ok" breaks
    // at its space.
    const struct {
        const char* text;
        size_t width;
        const char* wrapped;
    } cases[] = {
        {"short\nlines stay", 10, "short\nlines stay"},
        {"break at the last space", 10, "break at\nthe last\nspace"},
        {"/a/very/long/path/without/spaces", 10, "/a/very/lo\nng/path/wi\nthout/spac\nes"},
        {"Error:\n/long/path/here ok", 8, "Error:\n/long/pa\nth/here\nok"},
        {"", 5, ""},
        {"exactly10c", 10, "exactly10c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapLongLines(c.text, c.width), c.wrapped) << c.text;
}

// The box shows the wrapped text; nothing of the message is lost on the way.
TEST(RunEndTextTest, ResultBoxShowsLongMessagesWrapped)
{
    // With no space in its 209 characters, the path can only be cut, so removing the line breaks
    // restores it.
    const wxString path = "/" + wxString('p', 200) + "/pic.jpg";
    const wxString message = "Extraction failed.\n\nError - File not found:\n" + path;
    ModalAnswers answers([](wxDialog*) { return wxID_CANCEL; });
    MyLogGui* gui = new MyLogGui;
    wxLog* previous = wxLog::SetActiveTarget(gui);
    wxLogError("%s", message);
    gui->Flush();
    // Restored before the delete, so that the active target is not left pointing at a freed
    // object.
    wxLog::SetActiveTarget(previous);
    delete gui;
    ASSERT_EQ(answers.seen.size(), 1u);
    const wxString shown = answers.seen[0].AfterFirst(' ');  // after the class name
    EXPECT_EQ(shown, WrapLongLines(message, MyLogGui::kResultBoxColumns));
    wxString joined = shown;
    joined.Replace("\n", "");
    EXPECT_TRUE(joined.Contains(path));
    // The 0 turns off wxSplit's escape character, so a backslash before a break cannot join two
    // lines.
    for (const wxString& line : wxSplit(shown, '\n', 0))
        EXPECT_LE(line.length(), MyLogGui::kResultBoxColumns);
}

}  // namespace salvora
