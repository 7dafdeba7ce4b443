// Start-up of the desktop program: MainApp::OnInit on a command line, the
// usage text of the real program, and the remembered folder.

#include <cstdlib>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include "AboutDialog.h"
#include "DesktopRun.h"
#include "EventPump.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

MainFrame* FindMainFrame()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<MainFrame*>(window))
            if (!wxPendingDelete.Member(frame))
                return frame;
    return nullptr;
}

class StartUp : public ::testing::Test {
protected:
    TempFolder folder;
    LogCapture log;
    wxString savedCwd;
    std::vector<std::string> arguments;
    std::vector<char*> argumentPointers;

    void SetUp() override
    {
        savedCwd = wxGetCwd();
        wxSetWorkingDirectory(folder.Path());
        setenv("XDG_CONFIG_HOME", folder.Path("config").utf8_str(), 1);
    }
    void TearDown() override
    {
        if (MainFrame* frame = FindMainFrame())
            CloseMainFrame(frame);
        wxGetApp().OnExit();
        wxSetWorkingDirectory(savedCwd);
    }

    // Runs the real start-up on this command line; the splash is answered at
    // once unless showSplash, so most tests do not wait its second.
    bool Start(std::vector<std::string> args, bool showSplash = false)
    {
        arguments = std::move(args);
        arguments.insert(arguments.begin(), "Salvora");
        argumentPointers.clear();
        for (std::string& a : arguments)
            argumentPointers.push_back(a.data());
        argumentPointers.push_back(nullptr);
        wxTheApp->argc = int(arguments.size());
        wxTheApp->argv.Init(int(arguments.size()), argumentPointers.data());
        ModalAnswers answers([showSplash](wxDialog* dialog) {
            return dynamic_cast<AboutDialog*>(dialog) && !showSplash ? wxID_OK : wxID_NONE;
        });
        return wxGetApp().MainApp::OnInit();
    }

    wxString PreferencesFile() const { return folder.Path("config/Salvora/Salvora.conf"); }
};

}  // namespace

TEST_F(StartUp, PreloadsTheWindowFromTheCommandLine)
{
    WriteBytes(folder.Path("in.bin"), "data");
    ASSERT_TRUE(Start({"-j", "2", "-b", "4096", "-g", "0", "-s", "-r", "in.bin", "out.jpg"}, true));
    MainFrame* frame = FindMainFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(frame->inputPathBox->GetValue(), folder.Path("in.bin"));
    EXPECT_EQ(frame->outputPathBox->GetValue(), folder.Path("out.jpg"));
    EXPECT_TRUE(frame->headerExifButton->GetValue());
    EXPECT_TRUE(frame->segmentedBox->GetValue());
    EXPECT_TRUE(frame->reverseBox->GetValue());
    EXPECT_EQ(frame->segmentSizeBox->GetValue(), "4096");
    EXPECT_EQ(frame->gapSizeBox->GetValue(), "0");
    EXPECT_FALSE(frame->skipFirstBox->GetValue());
    EXPECT_FALSE(frame->skipEverySecondBox->GetValue());
    EXPECT_FALSE(frame->completeOnlyBox->GetValue());
    EXPECT_TRUE(log.Errors().empty());
}

struct PreloadCase {
    const char* name;
    std::vector<std::string> args;
    HeaderType headerType;
    uint32_t segmentSize;
    bool skipFirst;
    bool skipEverySecond;
    bool inputKept;
    bool outputGiven;
};

class StartUpPreload : public StartUp, public ::testing::WithParamInterface<PreloadCase> {};

TEST_P(StartUpPreload, AppliesOnlyValidValues)
{
    WriteBytes(folder.Path("in.bin"), "data");
    ASSERT_TRUE(Start(GetParam().args));
    MainFrame* frame = FindMainFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->settings.headerType, GetParam().headerType);
    EXPECT_EQ(frame->settings.segmentSize, GetParam().segmentSize);
    EXPECT_EQ(frame->settings.skipFirstHeader, GetParam().skipFirst);
    EXPECT_EQ(frame->settings.skipEverySecondHeader, GetParam().skipEverySecond);
    EXPECT_EQ(frame->settings.inputPath, GetParam().inputKept ? folder.Path("in.bin") : wxString());
    EXPECT_EQ(frame->settings.outputPath, GetParam().outputGiven ? folder.Path("out.jpg") : wxString());
    EXPECT_EQ(frame->inputPathBox->GetValue(), frame->settings.inputPath);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartUpPreload,
    ::testing::Values(
        PreloadCase{"Nothing", {}, HeaderType::Any, 8040, false, false, false, false},
        PreloadCase{"JfifLongNames", {"--jpeg-type=1", "--block-size=512", "in.bin"}, HeaderType::JFIF, 512, false, false, true, false},
        PreloadCase{"TypeThreeIgnored", {"-j", "3", "in.bin", "out.jpg"}, HeaderType::Any, 8040, false, false, true, true},
        PreloadCase{"NegativeTypeIgnored", {"-j", "-1"}, HeaderType::Any, 8040, false, false, false, false},
        PreloadCase{"NegativeSizeWraps", {"-b", "-5"}, HeaderType::Any, 4294967291u, false, false, false, false},
        PreloadCase{"SkipSwitches", {"-h1", "-h2"}, HeaderType::Any, 8040, true, true, false, false},
        PreloadCase{"MissingInputDropped", {"missing.bin", "out.jpg"}, HeaderType::Any, 8040, false, false, false, true},
        PreloadCase{"DotsAndTilde", {"./sub/../in.bin", "./out.jpg"}, HeaderType::Any, 8040, false, false, true, true}),
    [](const ::testing::TestParamInfo<PreloadCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(StartUp, RemembersTheLastFolderAcrossStarts)
{
    // First start: no preferences yet, so the working folder.
    ASSERT_TRUE(Start({}));
    MainFrame* frame = FindMainFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->lastPath, folder.Path());

    wxFileName::Mkdir(folder.Path("chosen"));
    frame->lastPath = folder.Path("chosen");  // as a Browse dialog leaves it
    CloseMainFrame(frame);
    wxGetApp().OnExit();

    ASSERT_TRUE(wxFileExists(PreferencesFile()));
    {
        wxFileConfig store("Salvora", "Tarvel Software", PreferencesFile(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        EXPECT_EQ(store.Read("INIT/LAST_PATH", wxString()), folder.Path("chosen"));
    }
    EXPECT_TRUE(ReadBytes(PreferencesFile()).find("[INIT]") != std::string::npos);

    ASSERT_TRUE(Start({}));
    frame = FindMainFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->lastPath, folder.Path("chosen"));
}

TEST_F(StartUp, ARememberedFolderThatIsGoneGivesTheDocumentsFolder)
{
    wxFileName::Mkdir(folder.Path("config/Salvora"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    WriteBytes(PreferencesFile(), "[INIT]\nLAST_PATH=" + folder.Path("deleted").utf8_string() + "\n");
    ASSERT_TRUE(Start({}));
    MainFrame* frame = FindMainFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->lastPath, wxStandardPaths::Get().GetAppDocumentsDir());
}

TEST_F(StartUp, PreferencesThatCannotBeSavedLeaveNoFileAndExitNormally)
{
    // A plain file where the configuration folder should be: no folder can be made.
    WriteBytes(folder.Path("config"), "in the way");
    ASSERT_TRUE(Start({}));
    CloseMainFrame(FindMainFrame());
    EXPECT_EQ(wxGetApp().OnExit(), 0);
    EXPECT_FALSE(wxFileName::DirExists(folder.Path("config")));
}

// A preferences folder that exists but cannot be written: the store's own
// errors would open a box after the window has gone, and keep the process
// alive until someone answers it. The program ends without one.
TEST_F(StartUp, AnUnwritablePreferencesFolderOpensNoErrorBox)
{
    // A folder where the file should be: it can be neither read nor replaced,
    // even by root.
    folder.MakeFolder("config/Salvora/Salvora.conf/in the way");
    ASSERT_TRUE(Start({}));
    CloseMainFrame(FindMainFrame());
    EXPECT_EQ(wxGetApp().OnExit(), 0);
    EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
    EXPECT_TRUE(wxFileName::DirExists(PreferencesFile()));
}

// Started with no terminal (a desktop menu, a file manager), the usage text
// of a rejected command line is shown in a box as well as written to
// standard error; in the box, in a fixed-width font without tabs, so that
// the switches' descriptions all start in one column.
TEST_F(StartUp, ARejectedCommandLineWithoutATerminalShowsTheUsageInABox)
{
    const int savedError = dup(STDERR_FILENO);
    const int toFile = ::open(folder.Path("stderr.txt").utf8_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(toFile, 0);
    dup2(toFile, STDERR_FILENO);
    ::close(toFile);
    wxString complaint, shown;
    bool fixedWidth = false;
    ModalAnswers answers([&](wxDialog* dialog) {
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                complaint += label->GetLabel();
            if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
                shown = text->GetValue();
                fixedWidth = text->GetFont().IsFixedWidth();
            }
        }
        return wxID_OK;
    });
    const bool started = Start({"-c", "in.bin"});
    dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    EXPECT_FALSE(started);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0], "UsageDialog");
    EXPECT_TRUE(complaint.Contains("Unknown option 'c'")) << complaint;
    EXPECT_TRUE(shown.StartsWith("Salvora")) << shown;
    EXPECT_TRUE(shown.Contains("Usage: Salvora")) << shown;
    EXPECT_TRUE(fixedWidth);
    EXPECT_FALSE(shown.Contains('\t'));
    // Every switch's description starts in the same column.
    std::set<size_t> columns;
    for (const wxString& line : wxSplit(shown, '\n', '\0'))
        if (line.StartsWith("  -")) {
            size_t at = line.find("  ", 3);
            while (at < line.length() && line[at] == ' ')
                ++at;
            columns.insert(at);
        }
    EXPECT_EQ(columns.size(), 1u) << shown;
    const std::string written = ReadBytes(folder.Path("stderr.txt"));
    EXPECT_NE(written.find("Unknown option 'c'"), std::string::npos) << written;
    EXPECT_NE(written.find("Usage: Salvora"), std::string::npos) << written;
    EXPECT_FALSE(FindMainFrame());
}

// Started without a locale (the plain C locale), the program still reads a
// non-ASCII file name on its command line as the UTF-8 it is.
TEST(NonAsciiArguments, AreReadAsUtf8UnderTheCLocale)
{
    TempFolder folder;
    RunOptions options;
    options.withoutLocale = true;
    options.onTerminal = true;
    options.environment = {"XDG_CONFIG_HOME=" + (folder / "config")};
    const ProgramResult result = RunProgram(SALVORA_PATH, {"a", "b", "bild_\xC3\xA4.bin"}, folder.Path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_NE(result.out.find("Unexpected parameter 'bild_\xC3\xA4.bin'"), std::string::npos) << result.out;
}

// The real program answers --version without a display (a server, a package
// check) and without reading or writing its preferences.
TEST(Version, IsPrintedWithoutADisplay)
{
    TempFolder folder;
    RunOptions options;
    options.withoutDisplay = true;
    options.environment = {"XDG_CONFIG_HOME=" + (folder / "config")};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"-j", "2", "--version", "in.bin"}}) {
        const ProgramResult result = RunProgram(SALVORA_PATH, args, folder.Path(), options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "Salvora 2.6.0\n");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(wxFileName::DirExists(folder.Path("config")));
}

// The real program: usage text instead of a window, and nothing written.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* complaint;  ///< the parser's own words, or empty
};

class UsageText : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageText, PrintsTheUsageAndOpensNoWindow)
{
    TempFolder folder;
    RunOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + (folder / "config")};
    // In a terminal: without one the text is shown in a box as well (StartUp tests).
    options.onTerminal = true;
    const ProgramResult result = RunProgram(SALVORA_PATH, GetParam().args, folder.Path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_GT(result.exitStatus, 0) << "a refusal, not a crash or a failed start";
    const std::string logo =
        "Salvora Version 2.6, Linux GUI app\n"
        "Copyright (C) 2026 Tarvel Software. All rights reserved.\n"
        "Salvora can use optional command line switches to preload settings before opening window.\n"
        "For command line or script, use Salvoracmd instead.\n";
    const std::string out = result.out;
    const size_t at = out.find(logo);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("Usage: ", at), std::string::npos) << out;
    EXPECT_NE(out.find("-j, --jpeg-type=<num>"), std::string::npos) << out;
    EXPECT_NE(out.find(GetParam().complaint), std::string::npos) << out;
    EXPECT_FALSE(wxFileName::DirExists(folder.Path("config")));
}

INSTANTIATE_TEST_SUITE_P(Switches, UsageText,
                         ::testing::Values(UsageCase{"Short", {"-h"}, ""}, UsageCase{"Long", {"--help"}, ""},
                                           UsageCase{"ConsoleComplete", {"-c"}, "Unknown option 'c'"},
                                           UsageCase{"ConsoleQuiet", {"-q", "in", "out"}, "Unknown option 'q'"},
                                           UsageCase{"ConsoleBar", {"--bar", "in"}, "Unknown long option 'bar'"},
                                           UsageCase{"MissingValue", {"-j"}, "Option 'j' requires a value."},
                                           UsageCase{"ThreeParameters", {"a", "b", "c"}, "Unexpected parameter 'c'"}),
                         [](const ::testing::TestParamInfo<UsageCase>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace salvora
