/*
 * Serves nearby stretches of the input from one buffered read; data points into that buffer, so a
 * later call may invalidate it.
 */
#include "ScanWindow.h"

#include <algorithm>

size_t ScanWindow::View(InputSource& input, int64_t position, size_t want, const uint8_t*& data)
{
    const int64_t end = base + static_cast<int64_t>(valid);
    const bool inside = position >= base && position <= end;
    // At the input's end a short window is used as it is, not read again.
    if (!(inside && (position + static_cast<int64_t>(want) <= end || endsInput))) {
        buffer.resize(std::max(capacity, want));
        base = position;
        const int64_t got = input.ReadAt(position, buffer.data(), buffer.size());
        valid = got > 0 ? static_cast<size_t>(got) : 0;
        endsInput = valid < buffer.size();
    }
    const size_t offset = static_cast<size_t>(position - base);
    data = buffer.data() + offset;
    return std::min(want, valid - offset);
}
