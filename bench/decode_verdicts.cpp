// Does the engine's complete-only check give the same verdict as the
// library's image loader, and what do the other ways of decoding cost?
//
//   decode_verdicts [-v] FILE...
//
// For every file: the image loader's verdict (wxImage), the engine's
// (ImageDecodes: the marker skeleton at 1/8 scale) and three verdicts from
// the JPEG library itself, with the image loader's error handling (warnings
// ignored, a fatal error fails the image):
//   full        every scanline at full size, as the loader decodes it
//   scaled 1/8  every scanline at one eighth of the size (the IDCT mostly skipped)
//   coefficients  the entropy-coded data decoded to DCT coefficients, no IDCT
// and the engine's own Huffman-only decoder (the one that looks for where an
// image stops being itself), which judges the entropy-coded data alone:
//   huffman only  ScanDecoder over the whole file: no break, and it ends
// Prints each variant's total time and every file where a verdict differs
// from the loader's. With -v, also one line per file: its size, the loader's
// verdict and the seconds of each check.

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <jpeglib.h>

#include "DecodeCheck.h"
#include "ScanDecoder.h"

using namespace salvora;

namespace {

struct ErrorTrap {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void OnFatal(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

enum class Variant { Full, Scaled, Coefficients };

// The library's objects must not live across longjmp in automatic storage
// that the jump may clobber: they are static to this function.
bool JpegDecodes(const std::vector<uint8_t>& data, Variant variant)
{
    static jpeg_decompress_struct info;
    static ErrorTrap trap;
    static std::vector<JSAMPLE> row;
    info.err = jpeg_std_error(&trap.pub);
    trap.pub.error_exit = OnFatal;
    trap.pub.output_message = IgnoreMessage;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (variant == Variant::Coefficients) {
        jpeg_read_coefficients(&info);
    } else {
        if (variant == Variant::Scaled) {
            info.scale_num = 1;
            info.scale_denom = 8;
        }
        jpeg_start_decompress(&info);
        row.resize(static_cast<size_t>(info.output_width) * info.output_components);
        JSAMPROW rows[1] = {row.data()};
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool HuffmanDecodes(const std::vector<uint8_t>& data)
{
    ScanDecoder decoder;
    decoder.Feed(data.data(), data.size());
    decoder.Finish();
    return decoder.Break() == ScanBreak::none;
}

bool LoaderDecodes(const std::vector<uint8_t>& data)
{
    wxLogNull quiet;
    wxMemoryInputStream stream(data.data(), data.size());
    wxImage image;
    image.SetLoadFlags(image.GetLoadFlags() & ~wxImage::Load_Verbose);
    return image.LoadFile(stream, wxBITMAP_TYPE_ANY) && image.IsOk();
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer library(argc, argv);
    if (!library.IsOk())
        return -1;
    wxInitAllImageHandlers();

    constexpr int kChecks = 6;
    const char* names[kChecks] = {"image loader", "engine check", "full", "scaled 1/8", "coefficients", "huffman only"};
    double seconds[kChecks] = {};
    int accepted[kChecks] = {};
    int differ[kChecks] = {};
    long long bytes = 0;
    const bool perFile = argc > 1 && std::string(argv[1]) == "-v";
    int files = 0;
    for (int i = perFile ? 2 : 1; i < argc; ++i) {
        ++files;
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes += static_cast<long long>(data.size());
        bool verdict[kChecks];
        double took[kChecks];
        for (int v = 0; v < kChecks; ++v) {
            const auto start = std::chrono::steady_clock::now();
            verdict[v] = v == 0   ? LoaderDecodes(data)
                         : v == 1 ? ImageDecodes(data.data(), data.size())
                         : v == 5 ? HuffmanDecodes(data)
                                  : JpegDecodes(data, static_cast<Variant>(v - 2));
            took[v] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds[v] += took[v];
            accepted[v] += verdict[v];
            if (verdict[v] != verdict[0]) {
                ++differ[v];
                std::printf("differs: %s: %s says %s, image loader says %s\n", argv[i], names[v],
                            verdict[v] ? "decodes" : "fails", verdict[0] ? "decodes" : "fails");
            }
        }
        if (perFile)
            std::printf("%s\t%zu\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", argv[i], data.size(),
                        verdict[0] ? "decodes" : "fails", took[0], took[1], took[2], took[3], took[4], took[5]);
    }
    std::printf("%d files, %.1f MB\n", files, bytes / 1e6);
    std::printf("%-14s %10s %9s %8s\n", "check", "seconds", "accepted", "differ");
    for (int v = 0; v < kChecks; ++v)
        std::printf("%-14s %10.3f %9d %8d\n", names[v], seconds[v], accepted[v], differ[v]);
    return 0;
}
