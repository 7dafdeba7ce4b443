#include "DecodeCheck.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "JpegErrorTrap.h"
#include "JpegSkeleton.h"

namespace salvora {

namespace {

// What the decoder may allocate. A progressive image keeps all its
// coefficients in memory (two bytes each, whatever the output scale): this
// admits every image up to about 350 megapixels, and a frame that needs more
// fails at once, before anything is allocated, so a forged frame header
// cannot take the machine's memory.
constexpr long kDecoderMemory = 700l << 20;
// A progressive image can repeat tiny scans, each a pass over all its
// coefficients; past this many the time would grow without bound.
constexpr int kMaxScans = 1000;
// The budget (DecodeCheck.h): pixel passes allowed to any image, more for
// each byte it holds, and a time limit above both.
constexpr uint64_t kBasePixelPasses = uint64_t(2) << 30;
constexpr uint64_t kPixelPassesPerByte = 4096;
constexpr auto kTimeLimit = std::chrono::seconds(30);

// Where the decode leaves when the budget is spent: the verdict OverBudget.
constexpr int kOverBudget = 2;

struct Budget {
    uint64_t pixelPasses = 0;  // allowed
    std::chrono::steady_clock::time_point deadline;
};

// The work of the scans read so far (the one being read counted whole).
bool PastBudget(j_decompress_ptr cinfo, const Budget& budget)
{
    const uint64_t scans = cinfo->input_scan_number > 0 ? static_cast<uint64_t>(cinfo->input_scan_number) : 1;
    const uint64_t pixels = uint64_t(cinfo->image_width) * cinfo->image_height;
    return pixels * scans > budget.pixelPasses || std::chrono::steady_clock::now() > budget.deadline;
}

// Asked after the scan limit (kMaxScans: past it the image does not decode).
int BudgetLimit(j_decompress_ptr cinfo, void* budget)
{
    return PastBudget(cinfo, *static_cast<const Budget*>(budget)) ? kOverBudget : 0;
}

// Decodes the whole image at 1/8 scale (the entropy-coded data is decoded in
// full at any scale; only the inverse transform shrinks), reading every
// scanline and finishing as the library's loader does. The colour handling
// is the loader's: CMYK and YCCK as CMYK, everything else as RGB, so that a
// conversion the library lacks fails here too. Kept free of C++ objects with
// destructors: a fatal error leaves through longjmp.
DecodeVerdict Decode(void (*attach)(j_decompress_ptr, void*), void* source, uint64_t imageBytes)
{
    jpeg_decompress_struct cinfo;
    Budget budget;
    JpegErrorTrap trap(kMaxScans, BudgetLimit, &budget);

    trap.Attach(cinfo);
    budget.pixelPasses = kBasePixelPasses + std::min<uint64_t>(imageBytes, UINT64_MAX / 2 / kPixelPassesPerByte) *
                                                kPixelPassesPerByte;
    budget.deadline = std::chrono::steady_clock::now() + kTimeLimit;
    switch (setjmp(trap.jump)) {
    case 0:
        break;
    case kOverBudget:
        jpeg_destroy_decompress(&cinfo);
        return DecodeVerdict::OverBudget;
    default:
        jpeg_destroy_decompress(&cinfo);
        return DecodeVerdict::DoesNotDecode;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kDecoderMemory;
    trap.Watch(cinfo);
    attach(&cinfo, source);
    jpeg_read_header(&cinfo, TRUE);
    // A frame whose first scan alone is past the budget is judged before
    // anything is decoded.
    if (PastBudget(&cinfo, budget))
        JpegErrorTrap::Leave(reinterpret_cast<j_common_ptr>(&cinfo), kOverBudget);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return DecodeVerdict::Decodes;
}

struct MemoryBytes {
    const uint8_t* data;
    size_t size;
};

void AttachMemory(j_decompress_ptr cinfo, void* source)
{
    auto* bytes = static_cast<MemoryBytes*>(source);
    jpeg_mem_src(cinfo, bytes->data, static_cast<unsigned long>(bytes->size));
}

void AttachFile(j_decompress_ptr cinfo, void* source)
{
    jpeg_stdio_src(cinfo, static_cast<FILE*>(source));
}

}  // namespace

DecodeVerdict JudgeImageFully(const uint8_t* data, size_t size, uint64_t imageBytes)
{
    MemoryBytes bytes{data, size};
    return Decode(AttachMemory, &bytes, imageBytes);
}

bool ImageDecodesFully(const uint8_t* data, size_t size)
{
    return JudgeImageFully(data, size, size) == DecodeVerdict::Decodes;
}

DecodeVerdict JudgeImage(const uint8_t* data, size_t size)
{
    JpegSkeleton skeleton;
    skeleton.Feed(data, size);
    const std::vector<uint8_t>& bytes = skeleton.Finish();
    if (skeleton.Unreliable())
        return JudgeImageFully(data, size, size);
    // The budget is the image's, not the skeleton's: it lacks the data.
    return JudgeImageFully(bytes.data(), bytes.size(), size);
}

bool ImageDecodes(const uint8_t* data, size_t size)
{
    return JudgeImage(data, size) == DecodeVerdict::Decodes;
}

DecodeVerdict JudgeImageFile(const wxString& path, wxString* problem)
{
    // A file that cannot be read says nothing of the image: no verdict.
    FILE* file = std::fopen(path.fn_str(), "rb");
    if (!file) {
        if (problem)
            *problem = std::strerror(errno);
        return DecodeVerdict::NotChecked;
    }
    JpegSkeleton skeleton;
    std::vector<uint8_t> chunk(1u << 20);
    size_t got;
    uint64_t total = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        skeleton.Feed(chunk.data(), got);
        total += got;
    }
    if (std::ferror(file)) {
        if (problem)
            *problem = std::strerror(errno);
        std::fclose(file);
        return DecodeVerdict::NotChecked;
    }
    const std::vector<uint8_t>& bytes = skeleton.Finish();
    DecodeVerdict verdict;
    if (skeleton.Unreliable()) {
        std::rewind(file);
        verdict = Decode(AttachFile, file, total);
    } else {
        verdict = JudgeImageFully(bytes.data(), bytes.size(), total);
    }
    std::fclose(file);
    return verdict;
}

bool ImageFileDecodes(const wxString& path)
{
    return JudgeImageFile(path) == DecodeVerdict::Decodes;
}

}  // namespace salvora
