#pragma once
// Where the output folder's file system lives, seen against what the run
// scans. Writing onto the scanned device, onto a partition of it, onto a loop
// device backed by the scanned file or device, or onto a device-mapper device
// built on any of these would overwrite the free space where the deleted
// pictures still lie. The block layer says what each device is built on in
// /sys/dev/block/MAJ:MIN: a partition's disk is the folder above it, a loop
// device names its backing file in loop/backing_file, and a device-mapper
// device lists what it is built on in slaves/.

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "InputSource.h"

namespace salvora {

/// What the run reads, as far as its outputs must keep off it.
struct ScannedInput {
    std::vector<FileIdentity> identities;  ///< the input and each file it is read from
    std::vector<wxString> paths;           ///< their paths, as given
};

/// How a file system on the block device outputDevice (a st_dev) would land
/// on the scanned input, in the words of the refusal ("a partition of the
/// device being scanned"); empty when it would not. sysRoot is where sysfs is
/// mounted ("/sys"); tests hand a tree of their own.
wxString OutputDeviceReach(uint64_t outputDevice, const ScannedInput& scanned, const wxString& sysRoot);

/// The files that loop devices under the scanned block devices read from
/// (through partitions, device-mapper devices and loop devices over loop
/// devices), as the block layer names them: writing one of them writes onto
/// the input.
std::vector<wxString> LoopBackingFiles(const ScannedInput& scanned, const wxString& sysRoot = "/sys");

/// Refuses an output folder that lies on the scanned input in any of these
/// ways: logs why, naming the output, and returns false.
bool OutputFolderKeepsOffInput(const wxString& outputBase, const ScannedInput& scanned,
                               const wxString& sysRoot = "/sys");

}  // namespace salvora
