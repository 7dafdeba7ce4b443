#include "DecodeCheck.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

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

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->jump, 1);
}

// Warnings (corrupt data, premature end) do not decide: the loader fills
// what is missing and loads the picture.
void Silent(j_common_ptr) {}

void LimitScans(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > kMaxScans)
        ErrorExit(common);
}

// Decodes the whole image at 1/8 scale (the entropy-coded data is decoded in
// full at any scale; only the inverse transform shrinks), reading every
// scanline and finishing as the library's loader does. The colour handling
// is the loader's: CMYK and YCCK as CMYK, everything else as RGB, so that a
// conversion the library lacks fails here too. Kept free of C++ objects with
// destructors: a fatal error leaves through longjmp.
bool Decode(void (*attach)(j_decompress_ptr, void*), void* source)
{
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_progress_mgr progress;

    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = ErrorExit;
    error.pub.output_message = Silent;
    progress.progress_monitor = LimitScans;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kDecoderMemory;
    cinfo.progress = &progress;
    attach(&cinfo, source);
    jpeg_read_header(&cinfo, TRUE);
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
    return true;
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

bool ImageDecodesFully(const uint8_t* data, size_t size)
{
    MemoryBytes bytes{data, size};
    return Decode(AttachMemory, &bytes);
}

bool ImageDecodes(const uint8_t* data, size_t size)
{
    JpegSkeleton skeleton;
    skeleton.Feed(data, size);
    const std::vector<uint8_t>& bytes = skeleton.Finish();
    if (skeleton.Unreliable())
        return ImageDecodesFully(data, size);
    return ImageDecodesFully(bytes.data(), bytes.size());
}

bool ImageFileDecodes(const wxString& path)
{
    FILE* file = std::fopen(path.fn_str(), "rb");
    if (!file)
        return false;
    JpegSkeleton skeleton;
    std::vector<uint8_t> chunk(1u << 20);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        skeleton.Feed(chunk.data(), got);
    const std::vector<uint8_t>& bytes = skeleton.Finish();
    bool decodes;
    if (skeleton.Unreliable()) {
        std::rewind(file);
        decodes = Decode(AttachFile, file);
    } else {
        decodes = ImageDecodesFully(bytes.data(), bytes.size());
    }
    std::fclose(file);
    return decodes;
}

}  // namespace salvora
