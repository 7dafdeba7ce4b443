/*
 * The shared ground of the fuzz targets: one folder per process, the file traffic in and out of
 * it, and the abort that ends a failed run. StartFuzzing sets the folder's name and has to run
 * before Folder or ClearFolder, which read the same string. Failed opens and short writes go
 * through Broken, so they end the process like a failed check.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/init.h>

namespace salvora::fuzz {

namespace {
std::string folder;
}

void Broken(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s %s\n", what, detail.c_str());
    std::abort();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Broken("missing output", path);
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size)
{
    // A short write counts as a failure; for a size of 0 the write is skipped and an empty file is
    // left.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)))
        Broken("cannot write the input", path);
    ::close(fd);
}

QuietLog& StartFuzzing(int* argc, char*** argv, const std::string& name)
{
    static wxInitializer library(*argc, *argv);
    if (!library.IsOk())
        std::abort();
    static QuietLog* log = new QuietLog;
    // SetActiveTarget hands back the log it replaces, which the caller then owns.
    delete wxLog::SetActiveTarget(log);
    const char* base = std::getenv("SALVORA_FUZZ_DIR");
    folder = std::string(base ? base : "/dev/shm") + "/" + name + "-" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    // Registered after the library and the folder string were constructed, so it runs before
    // either is destroyed.
    std::atexit([] {
        ClearFolder();
        ::rmdir(folder.c_str());
    });
    return *log;
}

const std::string& Folder()
{
    return folder;
}

void ClearFolder(const std::string& prefix)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        // An empty prefix compares equal to every name, so just the two directory entries need
        // excluding by name.
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

}  // namespace salvora::fuzz
