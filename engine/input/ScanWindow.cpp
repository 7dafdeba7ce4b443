#include "ScanWindow.h"

#include <algorithm>

namespace salvora {

size_t ScanWindow::View(InputSource& input, int64_t position, size_t want, const uint8_t*& data)
{
    const int64_t end = base + static_cast<int64_t>(valid);
    const bool inside = position >= base && position <= end;
    if (!(inside && (position + static_cast<int64_t>(want) <= end || endsInput))) {
        if (size < std::max(capacity, want)) {
            size = std::max(capacity, want);
            buffer.reset(new uint8_t[size]);
        }
        base = position;
        const int64_t got = input.ReadAt(position, buffer.get(), size);
        valid = got > 0 ? static_cast<size_t>(got) : 0;
        endsInput = valid < size;
    }
    const size_t offset = static_cast<size_t>(position - base);
    data = buffer.get() + offset;
    return std::min(want, valid - offset);
}

}  // namespace salvora
