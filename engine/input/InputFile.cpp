#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace salvora {

namespace {

FileIdentity IdentityOfStat(const struct stat& st)
{
    FileIdentity id;
    id.known = true;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.isBlockDevice = S_ISBLK(st.st_mode);
    id.blockDeviceId = id.isBlockDevice ? static_cast<uint64_t>(st.st_rdev) : 0;
    return id;
}

}  // namespace

FileIdentity IdentityOfPath(const wxString& path)
{
    struct stat st;
    if (::stat(path.fn_str(), &st) != 0)
        return FileIdentity();
    return IdentityOfStat(st);
}

PathKind KindOfPath(const wxString& path)
{
    struct stat st;
    if (::stat(path.fn_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::RegularFile;
    if (S_ISBLK(st.st_mode))
        return PathKind::BlockDevice;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;  // FIFOs, sockets, character devices
}

InputFile::~InputFile()
{
    Close();
}

bool InputFile::Open(const wxString& name)
{
    Close();
    path = name;
    const wxCharBuffer fn = name.fn_str();
    // O_NOATIME keeps the evidence's access time as it was; the kernel allows
    // it only to the file's owner (or root), so fall back without it.
    fd = ::open(fn, O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(fn, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) == 0)
        identity = IdentityOfStat(st);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

void InputFile::Close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    identity = FileIdentity();
    lastErrno = 0;
}

wxString InputFile::ReadErrorText() const
{
    const int error = lastErrno;
    return error != 0 ? wxString(std::strerror(error)) : wxString();
}

int64_t InputFile::Length() const
{
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return static_cast<int64_t>(st.st_size);
    // Block devices report their size through the end position.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

int64_t InputFile::ReadAt(int64_t offset, void* buffer, size_t n)
{
    if (fd < 0 || offset < 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            break;
        if (errno == EINTR)
            continue;
        lastErrno = errno;
        if (done > 0)
            break;  // hand out what was read; the next read fails where the damage is
        return -1;
    }
    return static_cast<int64_t>(done);
}

}  // namespace salvora
