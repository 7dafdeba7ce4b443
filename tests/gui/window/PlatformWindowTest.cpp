// The window side of the platform layer: the compiled-in pictures and the
// help book beside the program.

#include <gtest/gtest.h>
#include <wx/help.h>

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
        {"voltrix", 60, 62},    {"programicon", 16, 16},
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

TEST(LoadPicture, GradientRunsBetweenItsEndColours)
{
    const wxImage gradient = LoadPicture("aboutback").ConvertToImage();
    ASSERT_TRUE(gradient.IsOk());
    const int last = gradient.GetHeight() - 1;
    EXPECT_EQ(wxColour(gradient.GetRed(0, 0), gradient.GetGreen(0, 0), gradient.GetBlue(0, 0)), wxColour(51, 72, 135));
    EXPECT_EQ(wxColour(gradient.GetRed(32, last), gradient.GetGreen(32, last), gradient.GetBlue(32, last)),
              wxColour(0, 15, 56));
}

TEST(HelpBook, IsFoundBesideTheProgramAndMissingElsewhere)
{
    TempFolder empty;
    const struct {
        wxString folder;
        bool found;
    } cases[] = {{SALVORA_PROGRAM_FOLDER, true}, {empty.Path(), false}};
    for (const auto& c : cases) {
        wxHelpControllerBase* help = CreateHelpController();
        ASSERT_TRUE(help);
        LogCapture log;  // the library may complain about a missing book
        EXPECT_EQ(InitHelpController(help, c.folder, "Salvora"), c.found) << c.folder;
        delete help;
    }
}

}  // namespace salvora
