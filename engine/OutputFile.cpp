/*
 * Takes an image's bytes in order and holds, buffers, writes or drops them. A Create call comes
 * first and picks the mode, Write passes pieces on through WriteOut, and Finish or Discard ends
 * the file. The first failed write is remembered, and later pieces are then only counted.
 */
#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <wx/filefn.h>

namespace salvora {

namespace {
// Small pieces are gathered up to this size; a piece at least this large
// goes to the file as it is, without a copy.
constexpr size_t kWriteBuffer = 256u << 10;
}

// Closes without flushing: bytes still in the buffer reach the file only through Finish.
OutputFile::~OutputFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool OutputFile::Create(const wxString& name)
{
    path = name;
    buffer.clear();
    spilled = failed = false;
    total = 0;
    nullSink = lazy = false;
    fd = ::open(name.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    made = fd >= 0;
    return made;
}

void OutputFile::CreateNull()
{
    path.clear();
    buffer.clear();
    spilled = failed = lazy = made = false;
    total = 0;
    nullSink = true;
}

void OutputFile::CreateLazy(const wxString& name)
{
    path = name;
    buffer.clear();
    spilled = failed = nullSink = made = false;
    total = 0;
    lazy = true;
}

void OutputFile::Write(const uint8_t* data, size_t n)
{
    total += n;
    if (failed || n == 0)
        return;
    if (!spilled && buffer.size() + n <= holdLimit) {
        buffer.insert(buffer.end(), data, data + n);
        return;
    }
    // Earlier bytes must leave first to keep the order: with 200 KiB buffered, a 100 KiB piece
    // flushes those 200 and is then buffered itself.
    if (buffer.size() + n > kWriteBuffer && !FlushBuffer())
        return;
    if (n >= kWriteBuffer)
        WriteOut(data, n);
    else
        buffer.insert(buffer.end(), data, data + n);
}

bool OutputFile::WriteOut(const uint8_t* data, size_t n)
{
    spilled = true;
    if (nullSink)
        return true;
    // A failed open leaves fd at -1, so the write below fails and sets failed.
    if (fd < 0 && lazy && !made) {
        fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        made = fd >= 0;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, data + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            failed = true;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool OutputFile::FlushBuffer()
{
    const bool ok = buffer.empty() || WriteOut(buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

bool OutputFile::Finish()
{
    if (nullSink || (lazy && !made && !spilled)) {
        // Nothing had to leave memory: no file is made.
        buffer.clear();
        return !failed;
    }
    if (fd < 0)
        return false;
    // Flushing marks the image as spilled, so AllInMemory has to be asked before Finish.
    if (!failed)
        FlushBuffer();
    if (::close(fd) != 0)
        failed = true;
    fd = -1;
    return !failed;
}

void OutputFile::Discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    buffer.clear();
    // The flag survives Finish, so a file already closed can still be deleted, but a path never
    // opened here is left alone.
    if (made)
        wxRemoveFile(path);
    made = false;
}

}  // namespace salvora
