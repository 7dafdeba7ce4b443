#include "ThumbnailDecoder.h"

#include <algorithm>
#include <cstdio>

#include "JpegErrorTrap.h"

namespace salvora {

namespace {

// Bounds on what a forged header may cost: the decoder's own allocations
// (a progressive image keeps its coefficients whatever the scale) and the
// number of scans of a progressive image.
constexpr long kDecoderMemory = 256l << 20;
constexpr int kMaxScans = 1000;

// The largest reduction that still leaves at least side pixels on the
// longer edge, so the sampling below only ever shrinks.
unsigned ScaleDenominator(unsigned width, unsigned height, int side)
{
    const unsigned longer = std::max(width, height);
    for (unsigned denom : {8u, 4u, 2u})
        if (longer / denom >= unsigned(side))
            return denom;
    return 1;
}

// Kept free of objects with destructors between setjmp and the end: a fatal
// error leaves through longjmp. What must survive it lives in out (the
// picture and bandRows, the thumbnail rows filled so far), not in locals.
bool Decode(FILE* file, int side, Thumbnail& out, unsigned& bandRows)
{
    jpeg_decompress_struct cinfo;
    // A cut-off image is the common case here: the library fills what is
    // missing and would say so on standard error, which would flood the
    // terminal of a run with thousands of images. The trap keeps it quiet.
    JpegErrorTrap trap(kMaxScans);
    trap.Attach(cinfo);
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kDecoderMemory;
    trap.Watch(cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    out.imageWidth = int(cinfo.image_width);
    out.imageHeight = int(cinfo.image_height);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = ScaleDenominator(cinfo.image_width, cinfo.image_height, side);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);

    const unsigned w = cinfo.output_width, h = cinfo.output_height;
    const unsigned longer = std::max(w, h);
    const unsigned tw = std::max(1u, longer > unsigned(side) ? w * unsigned(side) / longer : w);
    const unsigned th = std::max(1u, longer > unsigned(side) ? h * unsigned(side) / longer : h);
    out.width = int(tw);
    out.height = int(th);
    out.rgb.assign(size_t(tw) * th * 3, 128);
    const int channels = cinfo.output_components;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                w * JDIMENSION(channels), 1);
    unsigned& nextRow = bandRows;  // the thumbnail row waiting for its source scanline
    nextRow = 0;
    while (cinfo.output_scanline < h) {
        const unsigned y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, row, 1);
        // Nearest sampling: the scanline at the centre of each thumbnail row.
        while (nextRow < th && (2 * nextRow + 1) * h / (2 * th) == y) {
            uint8_t* dst = &out.rgb[size_t(nextRow) * tw * 3];
            for (unsigned x = 0; x < tw; ++x) {
                const JSAMPLE* px = row[0] + size_t((2 * x + 1) * w / (2 * tw)) * channels;
                if (channels == 1) {
                    dst[0] = dst[1] = dst[2] = px[0];
                } else if (cmyk) {
                    // Adobe's inverted CMYK, as written by nearly every program.
                    dst[0] = uint8_t(px[0] * px[3] / 255);
                    dst[1] = uint8_t(px[1] * px[3] / 255);
                    dst[2] = uint8_t(px[2] * px[3] / 255);
                } else {
                    dst[0] = px[0];
                    dst[1] = px[1];
                    dst[2] = px[2];
                }
                dst += 3;
            }
            ++nextRow;
        }
    }
    jpeg_finish_decompress(&cinfo);
    // Warnings are the library's word for data that ended early or was
    // damaged: what follows the damage is its grey fill.
    out.partial = cinfo.err->num_warnings > 0;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

Thumbnail MakeThumbnail(const wxString& path, int side)
{
    Thumbnail thumbnail;
    FILE* file = std::fopen(path.fn_str(), "rb");
    if (!file)
        return thumbnail;
    unsigned bandRows = 0;
    thumbnail.decoded = Decode(file, std::max(side, 1), thumbnail, bandRows);
    std::fclose(file);
    if (!thumbnail.decoded) {
        // The rows decoded before the library gave up are still the image's top.
        thumbnail.partial = bandRows > 0 && !thumbnail.rgb.empty();
        if (!thumbnail.partial)
            thumbnail.rgb.clear();
    }
    return thumbnail;
}

}  // namespace salvora
