#pragma once
// Pictures for the decoder and fragment tests, encoded in memory by the JPEG
// library: a photo's statistics without fixture files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <random>
#include <vector>

namespace salvora::testpictures {

using Bytes = std::vector<uint8_t>;

struct Encoding {
    bool progressive = false;
    int restartRows = 0;  // restart interval in MCU rows; 0: none
    int seed = 1;         // which picture
    int width = 256, height = 192;
};

// A picture of smooth shapes and some texture, encoded in memory by the JPEG
// library: a photo's statistics without a fixture file.
inline Bytes Encode(const Encoding& e) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(e.width);
    c.image_height = JDIMENSION(e.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (e.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = e.restartRows;
    jpeg_start_compress(&c, TRUE);
    // Shapes of their own colour at places of their own: no two pictures,
    // and no two parts of one, look alike.
    struct Shape {
        int x, y, rx, ry, r, g, b;
    };
    std::mt19937 shapes(unsigned(e.seed) * 7919u);
    std::vector<Shape> drawn(12);
    for (Shape& s : drawn)
        s = {int(shapes() % unsigned(e.width)), int(shapes() % unsigned(e.height)), 10 + int(shapes() % 90),
             10 + int(shapes() % 70), int(shapes() % 256), int(shapes() % 256), int(shapes() % 256)};
    std::vector<JSAMPLE> row(size_t(e.width) * 3);
    std::mt19937 noise(unsigned(e.seed));
    while (c.next_scanline < c.image_height) {
        const double y = c.next_scanline;
        for (int x = 0; x < e.width; ++x) {
            double r = 128 + 90 * std::sin((x + 17.0 * e.seed) / (23.0 + e.seed)) * std::cos(y / 31.0);
            double g = 100 + 0.4 * x + 0.3 * y + 20 * std::sin(x * y / (900.0 * e.seed));
            double b = 60 + 120 * ((int(x / 40) + int(y / 40) + e.seed) % 2);
            for (const Shape& s : drawn) {
                const double dx = (x - s.x) / double(s.rx), dy = (y - s.y) / double(s.ry);
                if (dx * dx + dy * dy < 1)
                    r = s.r, g = s.g, b = s.b;
            }
            const int n = int(noise() % 9) - 4;
            row[size_t(3 * x)] = JSAMPLE(std::clamp(int(r) + n, 0, 255));
            row[size_t(3 * x + 1)] = JSAMPLE(std::clamp(int(g) + n, 0, 255));
            row[size_t(3 * x + 2)] = JSAMPLE(std::clamp(int(b) + n, 0, 255));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

// Where the first scan's entropy-coded data begins.
inline size_t ScanDataStart(const Bytes& jpeg) {
    for (size_t i = 2; i + 3 < jpeg.size();) {
        const uint8_t m = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (m == 0xDA)
            return i + 2 + length;
        i += 2 + length;
    }
    return 0;
}


}  // namespace salvora::testpictures
