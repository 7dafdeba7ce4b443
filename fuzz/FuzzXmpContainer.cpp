// libFuzzer target over the XMP container reader. The input is an APP1
// segment's data (after its length); the XMP namespace is put before it when
// the input does not begin with it, so every run reaches the packet. Besides
// the sanitizers' findings it checks what must hold for any bytes:
//   - what is taken is a directory of 2 to 16 items, each after the first
//     with a length above 0, or a micro video of a length above 0;
//   - no length or padding is above what twelve digits can say;
//   - what is not taken lists nothing, and says why exactly when it was found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "XmpContainer.h"

using namespace salvora;

namespace {

constexpr char kName[] = "http://ns.adobe.com/xap/1.0/";
constexpr uint64_t kMaxNumber = 999999999999ull;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
    std::abort();
}

void Check(const XmpContainer& x)
{
    if (!x.valid) {
        if (!x.items.empty() || x.microVideoLength != 0)
            Broken("a container not taken declares something");
        if (x.found == x.problem.empty())
            Broken("a found container not taken says no reason, or one not found does");
        return;
    }
    if (!x.found || !x.problem.empty())
        Broken("a container taken was not found or carries a problem");
    if (x.items.empty()) {
        if (x.microVideoLength == 0 || x.microVideoLength > kMaxNumber)
            Broken("a micro video of no length or of too many digits");
        return;
    }
    if (x.items.size() < 2 || x.items.size() > kMaxXmpItems)
        Broken("a directory of a number of items out of bounds");
    for (size_t i = 0; i < x.items.size(); ++i) {
        if (i > 0 && x.items[i].length == 0)
            Broken("an item after the primary image of no length");
        if (x.items[i].length > kMaxNumber || x.items[i].padding > kMaxNumber)
            Broken("a number of too many digits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    Check(ReadXmpContainer(data, n));
    if (n < sizeof kName || std::memcmp(data, kName, sizeof kName) != 0) {
        std::vector<uint8_t> segment(kName, kName + sizeof kName);
        segment.insert(segment.end(), data, data + n);
        Check(ReadXmpContainer(segment.data(), segment.size()));
    }
    return 0;
}
