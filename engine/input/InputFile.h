#pragma once
// A plain file or a disk device as the run's input.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

/// The input file of a run, opened read-only.
class InputFile : public InputSource {
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens path for reading only. Logs nothing; false when it cannot be opened.
    bool Open(const wxString& path);
    void Close();
    bool IsOpened() const { return fd >= 0; }

    /// Length in bytes (block devices included), or -1 when it cannot be told.
    int64_t Length() const;
    const FileIdentity& Identity() const { return identity; }

    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
    bool ReadsFromThreads() const override { return true; }
    wxString ReadErrorText() const override;

private:
    int fd = -1;
    wxString path;
    FileIdentity identity;
    // The error of the last failed read: threads may read at once.
    std::atomic<int> lastErrno{0};
};

}  // namespace salvora
