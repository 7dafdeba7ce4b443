// The window side of the platform layer: the compiled-in pictures and icons,
// and the help book beside the program or in an installed tree.

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/help.h>

#include "FileBytes.h"
#include "LogCapture.h"
#include "Platform.h"
#include "TempFolder.h"

namespace salvora {

TEST(LoadPicture, GivesEachPictureAtItsSize)
{
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"aboutback", 33, 211}, {"ABOUTBACK", 33, 211}, {"programiconbmp", 32, 32},
        {"voltrix", 60, 62},    {"programicon", 16, 16},  {"programicon32", 32, 32},
        {"programicon48", 48, 48},
    };
    for (const auto& c : cases) {
        const wxBitmap picture = LoadPicture(c.name);
        ASSERT_TRUE(picture.IsOk()) << c.name;
        EXPECT_EQ(picture.GetWidth(), c.width) << c.name;
        EXPECT_EQ(picture.GetHeight(), c.height) << c.name;
    }
    EXPECT_FALSE(LoadPicture("no such picture").IsOk());
    const wxIcon icon = LoadProgramIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 16);
}

TEST(LoadPicture, WindowIconsComeAtEverySize)
{
    const wxIconBundle icons = LoadProgramIcons();
    ASSERT_EQ(icons.GetIconCount(), 5u);
    for (int size : {16, 32, 48, 128, 256}) {
        const wxIcon icon = icons.GetIconOfExactSize(size);
        ASSERT_TRUE(icon.IsOk()) << size;
        // The corners are transparent: an icon without its alpha channel
        // would show as a square on a dark panel.
        const wxImage image = icon.ConvertToImage();
        ASSERT_TRUE(image.HasAlpha()) << size;
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << size;
    }
}

TEST(LoadPicture, GradientRunsBetweenItsEndColours)
{
    const wxImage gradient = LoadPicture("aboutback").ConvertToImage();
    ASSERT_TRUE(gradient.IsOk());
    const int last = gradient.GetHeight() - 1;
    EXPECT_EQ(wxColour(gradient.GetRed(0, 0), gradient.GetGreen(0, 0), gradient.GetBlue(0, 0)), wxColour(51, 72, 135));
    EXPECT_EQ(wxColour(gradient.GetRed(32, last), gradient.GetGreen(32, last), gradient.GetBlue(32, last)),
              wxColour(0, 15, 56));
}

TEST(HelpBook, IsFoundBesideTheProgramOrInstalledAndMissingElsewhere)
{
    TempFolder empty;
    // An installed tree: the program in bin/, the book in the data folder
    // named relative to it (share/salvora/).
    TempFolder installed;
    installed.MakeFolder("bin");
    const wxString dataFolder = installed.Path("bin") + "/" SALVORA_DATA_FROM_PROGRAM;
    ASSERT_TRUE(wxFileName::Mkdir(dataFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteBytes(dataFolder + "/Salvora.htb", ReadBytes(wxString(SALVORA_PROGRAM_FOLDER "/Salvora.htb")));
    // A data folder with the book but no program folder beside it: a lookup
    // that only went up one level from anywhere would find it.
    TempFolder misplaced;
    misplaced.MakeFolder("bin");
    WriteBytes(misplaced.Path("Salvora.htb"), "not where the program looks");

    wxFileName installedBook(dataFolder, "Salvora.htb");
    installedBook.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    EXPECT_EQ(FindHelpBook(installed.Path("bin"), "Salvora").utf8_string(), installedBook.GetFullPath().utf8_string());
    EXPECT_EQ(FindHelpBook(SALVORA_PROGRAM_FOLDER, "Salvora").utf8_string(), SALVORA_PROGRAM_FOLDER "/Salvora.htb");
    const struct {
        wxString folder;
        bool found;
    } cases[] = {{SALVORA_PROGRAM_FOLDER, true},
                 {installed.Path("bin"), true},
                 {empty.Path(), false},
                 {misplaced.Path("bin"), false}};
    for (const auto& c : cases) {
        wxHelpControllerBase* help = CreateHelpController();
        ASSERT_TRUE(help);
        LogCapture log;  // the library may complain about a missing book
        EXPECT_EQ(InitHelpController(help, c.folder, "Salvora"), c.found) << c.folder;
        delete help;
    }
}

}  // namespace salvora
