#include "DecodeCheck.h"

#include <csetjmp>
#include <cstdio>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <jpeglib.h>

namespace {

// Frames whose loader need stays within this go to the library's loader.
constexpr uint64_t kLoaderBudget = 256ull << 20;
// The direct decoder's limit. A progressive image keeps all its
// coefficients in memory (two bytes each, whatever the output scale); this
// is enough for every image whose loader need would stay under 1 GiB, and
// a frame that needs more fails at once, before anything is allocated.
constexpr long kDecoderMemory = 700l << 20;
// A progressive image can repeat tiny scans, each a pass over all its
// coefficients; past this many the time would grow without bound.
constexpr int kMaxScans = 1000;

bool LoaderDecodes(wxInputStream& stream)
{
    if (!stream.IsOk())
        return false;
    wxLogNull quiet;
    wxImage image;
    image.SetLoadFlags(image.GetLoadFlags() & ~wxImage::Load_Verbose);
    return image.LoadFile(stream, wxBITMAP_TYPE_ANY) && image.IsOk();
}

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->jump, 1);
}

void Silent(j_common_ptr) {}

void LimitScans(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > kMaxScans)
        ErrorExit(common);
}

enum class Verdict { UseLoader, Decodes, Fails };

uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo)
{
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const uint64_t w = (uint64_t(cinfo.image_width) * comp.h_samp_factor + 8 * cinfo.max_h_samp_factor - 1) /
                           (8 * cinfo.max_h_samp_factor);
        const uint64_t h = (uint64_t(cinfo.image_height) * comp.v_samp_factor + 8 * cinfo.max_v_samp_factor - 1) /
                           (8 * cinfo.max_v_samp_factor);
        blocks += w * h;
    }
    return blocks * DCTSIZE2 * sizeof(JCOEF);
}

// Reads the frame header and, for a frame too large for the loader, decodes
// the image at 1/8 scale, reading every scanline as the loader does. The
// colour handling is the loader's: CMYK and YCCK as CMYK, all else as RGB,
// so that a conversion the library lacks fails here too. Kept free of C++
// objects with destructors: a fatal error leaves through longjmp.
Verdict DecodeLarge(void (*attach)(j_decompress_ptr, void*), void* source)
{
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_progress_mgr progress;
    volatile bool decided = false;

    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = ErrorExit;
    error.pub.output_message = Silent;
    progress.progress_monitor = LimitScans;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        // A header the library cannot read fails the loader the same way,
        // quickly; let the loader say so (it also tries other formats).
        return decided ? Verdict::Fails : Verdict::UseLoader;
    }
    jpeg_create_decompress(&cinfo);
    attach(&cinfo, source);
    jpeg_read_header(&cinfo, TRUE);
    const uint64_t need = 3ull * cinfo.image_width * cinfo.image_height +
                          (cinfo.progressive_mode ? CoefficientBytes(cinfo) : 0);
    if (need <= kLoaderBudget) {
        jpeg_destroy_decompress(&cinfo);
        return Verdict::UseLoader;
    }
    decided = true;
    cinfo.mem->max_memory_to_use = kDecoderMemory;
    cinfo.progress = &progress;
    if (cinfo.out_color_space == JCS_CMYK || cinfo.out_color_space == JCS_YCCK)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Verdict::Decodes;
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

bool ImageDecodes(const uint8_t* data, size_t size)
{
    MemoryBytes bytes{data, size};
    switch (DecodeLarge(AttachMemory, &bytes)) {
    case Verdict::Decodes: return true;
    case Verdict::Fails: return false;
    case Verdict::UseLoader: break;
    }
    wxMemoryInputStream stream(data, size);
    return LoaderDecodes(stream);
}

bool ImageFileDecodes(const wxString& path)
{
    if (FILE* file = std::fopen(path.fn_str(), "rb")) {
        const Verdict verdict = DecodeLarge(AttachFile, file);
        std::fclose(file);
        if (verdict != Verdict::UseLoader)
            return verdict == Verdict::Decodes;
    }
    wxLogNull quiet;  // also silences a file that cannot be opened
    wxFileInputStream stream(path);
    return LoaderDecodes(stream);
}
