#pragma once
// The reserve of free space a run leaves on the file system it writes to, so
// that a run over hostile input (a header every few bytes, each a file) can
// never fill the disk: the run stops, with a message, before an image once
// less than the reserve is free.

#include <cstdint>
#include <wx/string.h>

namespace salvora {

/// The default reserve of a file system of this size: the larger of 1 GiB
/// and 2 % of it; below 10 GiB, a tenth of it.
int64_t DefaultReserve(int64_t fileSystemBytes);

/// True when the file system holding the folder of outputBase has at least
/// the reserve free (reserveSetting as in ExtractionSettings::reserveBytes),
/// when there is no reserve (0), or when the folder does not exist (opening
/// the output then says so). Otherwise, also when the free space cannot be
/// read, logs why the run stops and returns false.
bool EnoughFreeSpace(const wxString& outputBase, int64_t reserveSetting);

}  // namespace salvora
