/*
 * Builds a repeatable disk image: noise from a fixed seed fills it first, then pieces of three
 * encoded pictures and a run of text are copied over it at fixed clusters, and the whole pictures
 * are returned beside it.
 */
#include "FragmentDisk.h"

#include <algorithm>
#include <random>
#include <string>

#include "TestPictures.h"

namespace salvora {

FragmentDisk MakeFragmentDisk() {
    FragmentDisk disk;
    const Bytes a = testpictures::Encode({false, 0, 1, 512, 384});
    const Bytes b = testpictures::Encode({false, 0, 2, 512, 384});
    const Bytes c = testpictures::Encode({false, 0, 3, 512, 384});
    disk.bytes.resize(120 * kFragmentCluster);
    std::mt19937 random(7);
    for (uint8_t& byte : disk.bytes)
        byte = uint8_t(random());
    // A count past the end of data is cut to what is left, so SIZE_MAX means the rest. from must
    // not exceed the data's size.
    auto put = [&](size_t cluster, const Bytes& data, size_t from, size_t n) {
        n = std::min(n, data.size() - from);
        std::copy(data.begin() + long(from), data.begin() + long(from + n),
                  disk.bytes.begin() + long(cluster * kFragmentCluster));
    };
    // Picture a fills clusters 4 and 5, the text 6 to 8, and a goes on at 9.
    const size_t aFirst = 2 * kFragmentCluster;
    put(4, a, 0, aFirst);
    std::string text;
    while (text.size() < 3 * kFragmentCluster)
        text += "Dear all, the minutes of Tuesday's meeting are attached. ";
    put(6, Bytes(text.begin(), text.end()), 0, 3 * kFragmentCluster);
    put(9, a, aFirst, SIZE_MAX);
    put(40, b, 0, SIZE_MAX);
    const size_t cFirst = 3 * kFragmentCluster;
    put(60, c, cFirst, SIZE_MAX);  // the second piece, before
    put(90, c, 0, cFirst);         // the header's piece
    disk.photos = {a, b, c};
    return disk;
}

}  // namespace salvora
