// The display-free test programs run with the library initialised as in the
// console program: no window, all image handlers registered.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>


int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer library(argc, argv);
    if (!library.IsOk())
        return 2;
    wxInitAllImageHandlers();
    return RUN_ALL_TESTS();
}
