// The JPEG library's error trap shared by the decode verdict and the
// thumbnails: a decode comes back to its setjmp with the reason, whatever
// stops it, and nothing reaches standard error.

#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "JpegErrorTrap.h"

namespace salvora {

namespace {

// Decodes every scanline at 1/8 scale; what setjmp returned, 0 when the
// decode ran to its end.
int DecodeUnderTrap(const std::string& bytes, int maxScans, JpegErrorTrap::Limit limit, void* context)
{
    jpeg_decompress_struct cinfo;
    JpegErrorTrap trap(maxScans, limit, context);
    trap.Attach(cinfo);
    if (const int left = setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return left;
    }
    jpeg_create_decompress(&cinfo);
    trap.Watch(cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

int LeaveWithSeven(j_decompress_ptr, void* calls)
{
    ++*static_cast<int*>(calls);
    return 7;
}

int GoOn(j_decompress_ptr, void* calls)
{
    ++*static_cast<int*>(calls);
    return 0;
}

}  // namespace

TEST(JpegErrorTrapTest, EveryWayOutComesBackToTheCallerSilently)
{
    const std::string baseline = ReadFixture("baseline.jpg");
    const std::string progressive = ReadFixture("progressive.jpg");
    const struct {
        const char* what;
        std::string bytes;
        int maxScans;
        JpegErrorTrap::Limit limit;
        int left;
        bool limitAsked;
    } cases[] = {
        {"whole baseline", baseline, 1000, nullptr, 0, false},
        {"whole progressive, its limit asked", progressive, 1000, GoOn, 0, true},
        // Warnings only: the library fills the missing half and goes on.
        {"progressive cut in half", progressive.substr(0, progressive.size() / 2), 1000, nullptr, 0, false},
        {"a start of image and zeros", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, '\0'), 1000, nullptr,
         JpegErrorTrap::kFailed, false},
        {"nothing at all", std::string(), 1000, nullptr, JpegErrorTrap::kFailed, false},
        {"progressive past its scan limit", progressive, 1, nullptr, JpegErrorTrap::kFailed, false},
        {"the caller's limit", progressive, 1000, LeaveWithSeven, 7, true},
    };

    // Standard error into a file for the whole table.
    std::FILE* caught = std::tmpfile();
    ASSERT_TRUE(caught);
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    ASSERT_GE(savedStderr, 0);
    dup2(fileno(caught), STDERR_FILENO);
    for (const auto& c : cases) {
        int calls = 0;
        EXPECT_EQ(DecodeUnderTrap(c.bytes, c.maxScans, c.limit, &calls), c.left) << c.what;
        EXPECT_EQ(calls > 0, c.limitAsked) << c.what;
    }
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    const off_t printed = lseek(fileno(caught), 0, SEEK_END);
    std::fclose(caught);
    EXPECT_EQ(printed, 0) << "the library printed on standard error";
}

}  // namespace salvora
