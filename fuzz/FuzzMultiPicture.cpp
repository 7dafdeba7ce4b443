// libFuzzer target over the multi-picture index reader and the maker's
// trailer check. The input is an APP2 segment's data (after its length).
// Besides the sanitizers' findings it checks what must hold for any bytes:
//   - an index taken lists 1 to 32 images, the first at offset 0, every later
//     one at an offset above 0 and ending within the bound, none of size 0;
//   - an index not taken lists nothing, and says why when it was found;
//   - an index taken from a prefix of the bytes is taken, the same, from all
//     of them (the reader never looks past what it is given).
// The same bytes are read as a maker's trailer too:
//   - a trailer taken begins as one may, ends in its tag, and holds at least
//     a block header, the directory of one entry and the tail;
//   - no trailer is taken from the bytes after a taken one's first byte (its
//     directory leads back to its own start, nowhere else);
//   - the same holds for the bytes up to each of the first closing tags
//     within them, each handed over in a buffer of its own size, so the
//     sanitizers see a read past what the check is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "MakerTrailer.h"
#include "MultiPicture.h"

using namespace salvora;

namespace {

constexpr uint64_t kBound = 1u << 20;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
    std::abort();
}

void Check(const MultiPictureIndex& index)
{
    if (!index.valid) {
        if (!index.entries.empty())
            Broken("an index not taken lists images");
        if (index.found == index.problem.empty())
            Broken("a found index not taken says no reason, or one not found does");
        return;
    }
    if (!index.found || !index.problem.empty())
        Broken("an index taken was not found or carries a problem");
    if (index.entries.empty() || index.entries.size() > kMaxMultiPictureImages)
        Broken("an index taken lists a number of images out of bounds");
    if (index.entries.front().offset != 0)
        Broken("the first image is not at offset 0");
    for (size_t i = 0; i < index.entries.size(); ++i) {
        const MultiPictureEntry& e = index.entries[i];
        if (e.size == 0)
            Broken("an image of size 0");
        if (i > 0 && (e.offset == 0 || uint64_t(e.offset) + e.size > kBound))
            Broken("a later image at 0 or past the bound");
    }
}

bool Same(const MultiPictureIndex& a, const MultiPictureIndex& b)
{
    if (a.entries.size() != b.entries.size())
        return false;
    for (size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].attribute != b.entries[i].attribute || a.entries[i].size != b.entries[i].size ||
            a.entries[i].offset != b.entries[i].offset)
            return false;
    return true;
}

void CheckTrailer(const uint8_t* data, size_t n)
{
    if (!CheckMakerTrailer(data, n).empty())
        return;
    if (!MakerTrailerMayStart(data, n) || !EndsInMakerTrailerTag(data, n))
        Broken("a trailer taken does not begin or end as one");
    if (n < 8 + 12 + 12 + kMakerTrailerTailBytes)
        Broken("a trailer taken is too short to hold a block and its directory");
    for (size_t cut = 1; cut < n && cut <= 64; ++cut)
        if (CheckMakerTrailer(data + cut, n - cut).empty())
            Broken("a trailer is taken from the bytes after another's start");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    CheckTrailer(data, n);
    size_t tags = 0;
    for (size_t end = 4; end < n && tags < 8; ++end)
        if (EndsInMakerTrailerTag(data, end)) {
            ++tags;
            const std::vector<uint8_t> prefix(data, data + end);
            CheckTrailer(prefix.data(), prefix.size());
        }
    const MultiPictureIndex whole = ReadMultiPictureIndex(data, n, kBound);
    Check(whole);
    // A cut chosen by the input's last byte.
    if (n > 1) {
        const size_t cut = data[n - 1] % n;
        const MultiPictureIndex prefix = ReadMultiPictureIndex(data, cut, kBound);
        Check(prefix);
        if (prefix.valid && (!whole.valid || !Same(prefix, whole)))
            Broken("an index taken from a prefix differs from the whole's");
    }
    return 0;
}
