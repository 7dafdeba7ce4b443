// Where an output folder's device reaches the scanned input, walked through
// a block-device tree made here in the shape sysfs gives it: a disk with a
// partition, loop devices backed by files and devices, a partition of a loop
// device, device-mapper devices over them and a forged cycle.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wx/filefn.h>

#include "FileBytes.h"
#include "OutputDevice.h"
#include "TempFolder.h"
#include "WxPrint.h"

namespace salvora {

namespace {

// A fake /sys: devices/<name> folders holding dev (and partition, loop/,
// dm/, slaves/ as sysfs has them), linked from dev/block/MAJ:MIN.
class FakeSys {
public:
    explicit FakeSys(TempFolder& folder_) : folder(folder_)
    {
        folder.MakeFolder("sys");
        folder.MakeFolder("sys/dev");
        folder.MakeFolder("sys/dev/block");
        folder.MakeFolder("sys/devices");
    }
    wxString Root() const { return folder.Path("sys"); }

    // A device at devices/<where> (a partition lies inside its disk's folder).
    void Device(const std::string& where, unsigned major, unsigned minor)
    {
        folder.MakeFolder("sys/devices/" + where);
        const std::string number = std::to_string(major) + ":" + std::to_string(minor);
        folder.Write("sys/devices/" + where + "/dev", number + "\n");
        EXPECT_EQ(::symlink(folder.Path("sys/devices/" + where).fn_str(),
                            folder.Path("sys/dev/block/" + number).fn_str()),
                  0);
    }
    void Partition(const std::string& where, unsigned major, unsigned minor)
    {
        Device(where, major, minor);
        folder.Write("sys/devices/" + where + "/partition", "1\n");
    }
    void Loop(const std::string& where, unsigned major, unsigned minor, const wxString& backing)
    {
        Device(where, major, minor);
        folder.MakeFolder("sys/devices/" + where + "/loop");
        folder.Write("sys/devices/" + where + "/loop/backing_file", backing.ToStdString() + "\n");
    }
    void Mapper(const std::string& where, unsigned major, unsigned minor, const std::vector<std::string>& under)
    {
        Device(where, major, minor);
        folder.MakeFolder("sys/devices/" + where + "/dm");
        folder.MakeFolder("sys/devices/" + where + "/slaves");
        for (const std::string& u : under) {
            const std::string name = u.substr(u.rfind('/') + 1);
            EXPECT_EQ(::symlink(folder.Path("sys/devices/" + u).fn_str(),
                                folder.Path("sys/devices/" + where + "/slaves/" + name).fn_str()),
                      0);
        }
    }

private:
    TempFolder& folder;
};

FileIdentity ScannedDevice(unsigned major, unsigned minor)
{
    FileIdentity id;
    id.known = true;
    id.device = 5;  // the device file's own place, unrelated to the device it stands for
    id.inode = 77;
    id.isBlockDevice = true;
    id.blockDeviceId = makedev(major, minor);
    return id;
}

TEST(OutputDevice, ReachOfEachKindOfDevice)
{
    TempFolder folder;
    folder.Write("evidence.img", "image");
    folder.Write("other.img", "other");
    const wxString evidence = folder.Path("evidence.img");
    FakeSys sys(folder);
    sys.Device("sdb", 8, 16);
    sys.Partition("sdb/sdb1", 8, 17);
    sys.Device("sdc", 8, 32);
    sys.Loop("loop3", 7, 3, evidence);
    sys.Partition("loop3/loop3p1", 259, 0);
    sys.Loop("loop4", 7, 4, folder.Path("other.img"));
    sys.Loop("loop6", 7, 6, "/where/it/was/set/up/evidence.img");  // not reachable from here
    sys.Mapper("dm-0", 253, 0, {"sdb/sdb1"});
    sys.Mapper("dm-1", 253, 1, {"sdc", "loop3/loop3p1"});
    sys.Mapper("dm-2", 253, 2, {"dm-3"});  // a forged cycle: dm-2 over dm-3 over dm-2
    sys.Mapper("dm-3", 253, 3, {"dm-2"});
    // A loop device backed by another device node for the scanned disk.
    const bool nodeMade = ::mknod(folder.Path("sdb-node").fn_str(), S_IFBLK | 0600, makedev(8, 16)) == 0;
    if (nodeMade)
        sys.Loop("loop5", 7, 5, folder.Path("sdb-node"));

    struct stat st;
    ASSERT_EQ(::stat(evidence.fn_str(), &st), 0);
    FileIdentity file;
    file.known = true;
    file.device = st.st_dev;
    file.inode = st.st_ino;

    ScannedInput disk;
    disk.identities = {ScannedDevice(8, 16)};
    disk.paths = {"/dev/sdb"};
    ScannedInput image;
    image.identities = {file};
    image.paths = {evidence};
    ScannedInput elsewhere;  // an input seen under the name the loop device was set up with
    elsewhere.paths = {"/where/it/was/set/up/evidence.img"};

    const struct {
        const char* name;
        const ScannedInput& scanned;
        unsigned major, minor;
        wxString reach;
    } cases[] = {
        {"the scanned disk", disk, 8, 16, "the device being scanned"},
        {"its partition", disk, 8, 17, "a partition of the device being scanned"},
        {"a mapper over its partition", disk, 253, 0,
         "a device-mapper device built on a partition of the device being scanned"},
        {"another disk", disk, 8, 32, ""},
        {"a mapper over another disk and an unrelated loop", disk, 253, 1, ""},
        {"a device sysfs does not know", disk, 9, 9, ""},
        {"a cycle of mappers", disk, 253, 2, ""},
        {"a loop over the scanned file", image, 7, 3, "a loop device backed by the file being scanned"},
        {"a partition of that loop", image, 259, 0,
         "a partition of a loop device backed by the file being scanned"},
        {"a mapper over that partition", image, 253, 1,
         "a device-mapper device built on a partition of a loop device backed by the file being scanned"},
        {"a loop over another file", image, 7, 4, ""},
        {"the disk, for a file input", image, 8, 16, ""},
        {"a loop named after the input, not reachable", elsewhere, 7, 6,
         "a loop device backed by the file being scanned"},
        {"a loop named otherwise, not reachable", image, 7, 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutputDeviceReach(makedev(c.major, c.minor), c.scanned, sys.Root()), c.reach);
    }
    if (nodeMade) {
        EXPECT_EQ(OutputDeviceReach(makedev(7, 5), disk, sys.Root()),
                  "a loop device backed by the device being scanned");
    }
}

}  // namespace

}  // namespace salvora

namespace salvora {

// The files beneath the scanned devices, which the report must keep off: a
// loop device's backing file, through a partition of it and a mapper over
// that, and through a loop device over another loop device; none for a disk
// and a forged cycle.
TEST(OutputDevice, LoopBackingFilesBeneathTheScannedDevices)
{
    TempFolder folder;
    FakeSys sys(folder);
    sys.Device("sdb", 8, 16);
    sys.Loop("loop3", 7, 3, "/images/evidence.img");
    sys.Partition("loop3/loop3p1", 259, 0);
    sys.Mapper("dm-1", 253, 1, {"sdb", "loop3/loop3p1"});
    const bool nodeMade = ::mknod(folder.Path("loop3-node").fn_str(), S_IFBLK | 0600, makedev(7, 3)) == 0;
    sys.Loop("loop4", 7, 4, folder.Path("loop3-node"));
    sys.Mapper("dm-2", 253, 2, {"dm-3"});
    sys.Mapper("dm-3", 253, 3, {"dm-2"});

    const struct {
        const char* name;
        unsigned major, minor;
        std::vector<wxString> files;
    } cases[] = {
        {"a disk", 8, 16, {}},
        {"a loop device", 7, 3, {"/images/evidence.img"}},
        {"a partition of it", 259, 0, {"/images/evidence.img"}},
        {"a mapper over the disk and that partition", 253, 1, {"/images/evidence.img"}},
        {"a cycle of mappers", 253, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannedInput scanned;
        scanned.identities = {ScannedDevice(c.major, c.minor)};
        EXPECT_EQ(LoopBackingFiles(scanned, sys.Root()), c.files);
    }
    if (nodeMade) {
        ScannedInput scanned;
        scanned.identities = {ScannedDevice(7, 4)};
        EXPECT_EQ(LoopBackingFiles(scanned, sys.Root()),
                  (std::vector<wxString>{folder.Path("loop3-node"), "/images/evidence.img"}));
    }
}

}  // namespace salvora
