#!/usr/bin/env python3
"""Partitions and file systems: a small disk image made at test time (a DOS
or GUID table, a FAT and an ext4 partition, space no partition holds; photos kept,
deleted and outside every partition, see make_disk.py) is listed with
--list-volumes, carved with --unallocated and reported on with --report;
damaged copies of it are carved as unknown volumes, never a crash or a hang.
Skips when the mkfs tools are absent.

    volumes_test.py SALVORACMD TEST_DATA_FOLDER
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from dfxml_check import check_valid_dfxml  # noqa: E402

PROGRAM = DATA = None
OURS = "{urn:salvora:report:1}"
FAT_START = 2048 * 512
EXT_START = FAT_START + 4 * (1 << 20)


class Disk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="salvora-volumes-")
        cls.disk = os.path.join(cls.folder, "disk.img")
        made = subprocess.run([sys.executable, os.path.join(HERE, "make_disk.py"), cls.disk, DATA],
                              capture_output=True, text=True)
        if made.returncode == 77:
            raise unittest.SkipTest("mkfs.vfat, mtools, mkfs.ext4 or debugfs missing")
        assert made.returncode == 0, made.stderr
        cls.gpt_disk = os.path.join(cls.folder, "gpt.img")
        subprocess.run([sys.executable, os.path.join(HERE, "make_disk.py"), "--gpt", cls.gpt_disk, DATA],
                       capture_output=True, check=True)
        cls.placed = {}
        for line in made.stdout.split("\n"):
            if line:
                place, name = line.split()
                cls.placed[name] = place

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def damaged(self, name, *patches):
        """A copy of the disk with bytes written at offsets."""
        path = os.path.join(self.folder, name)
        shutil.copyfile(self.disk, path)
        with open(path, "r+b") as f:
            for offset, data in patches:
                f.seek(offset)
                f.write(data)
        return path

    def run_program(self, *args):
        result = subprocess.run([PROGRAM, "-q", *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def carve(self, disk, *switches):
        """The names of the fixture photos the run wrote, the run, its report."""
        out = tempfile.mkdtemp(dir=self.folder)
        report = os.path.join(out, "report.xml")
        result = self.run_program(*switches, "--report", report, disk, os.path.join(out, "out.jpg"))
        fixtures = {name: pathlib.Path(DATA, name).read_bytes() for name in self.placed}
        found = set()
        for written in os.listdir(out):
            if written.endswith(".jpg"):
                data = pathlib.Path(out, written).read_bytes()
                found.update(name for name, bytes_ in fixtures.items() if data == bytes_)
        check_valid_dfxml(self, report)
        return found, result, ET.parse(report).getroot()

    def test_list_volumes_names_every_partition_and_file_system(self):
        for disk, table in [(self.disk, "DOS Partition Table"), (self.gpt_disk, "GUID Partition Table")]:
            with self.subTest(table):
                text = self.run_program("--list-volumes", disk).stdout
                self.assertEqual(text.split("\n")[0], "Partition table: " + table + (" (EFI)" if "GUID" in table else ""))
                lines = text.split("\n")
                fat = [l for l in lines if l.split()[2:3] == [str(FAT_START)]]
                ext = [l for l in lines if l.split()[2:3] == [str(EXT_START)]]
                self.assertTrue(fat and "fat12" in fat[0] and "partition" in fat[0], text)
                self.assertTrue(ext and "ext4" in ext[0] and "1024" in ext[0], text)
                self.assertIn("unpartitioned", text)

    def test_unallocated_takes_the_deleted_photos_and_none_that_exist(self):
        deleted = {n for n, p in self.placed.items() if p in ("deleted", "unpartitioned")}
        for disk in (self.disk, self.gpt_disk):
            found, _, _ = self.carve(disk, "--unallocated")
            self.assertEqual(found, deleted, disk)
        everything, _, _ = self.carve(self.disk)
        self.assertEqual(everything, deleted | {"baseline.jpg"})  # the fragmented ext4 file comes out broken

    def test_report_names_partition_file_system_allocation_and_owner(self):
        _, _, root = self.carve(self.disk)
        volumes = root.find(OURS + "volumes")
        self.assertIsNotNone(volumes)
        self.assertEqual({v.get("file_system") for v in volumes if v.get("kind") == "partition"}, {"fat12", "ext4"})
        places = {}
        for record in root.iter("{http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML}fileobject"):
            image = record.find(OURS + "image")
            places[int(image.get("header_offset"))] = (record.find(OURS + "volume"), record.findall(OURS + "blocks"))
        kinds = {}
        for offset, (volume, blocks) in places.items():
            self.assertIsNotNone(volume)
            first = blocks[0] if blocks else None
            kinds[offset] = (volume.get("partition_start"), volume.get("file_system"),
                             first.get("allocated") if first is not None else None,
                             first.get("path") if first is not None else None)
        seen = sorted(kinds.values(), key=str)
        self.assertIn((str(FAT_START), "fat12", "1", "/baseline.jpg"), seen)
        self.assertIn((str(FAT_START), "fat12", "0", None), seen)
        self.assertIn((str(EXT_START), "ext4", "1", "/restart_stuffed.jpg"), seen)
        self.assertIn((str(EXT_START), "ext4", "0", None), seen)
        self.assertIn((None, "none", None, None), seen)  # outside every partition

    def test_damaged_file_systems_are_carved_whole_as_unknown(self):
        # (what is damaged, the bytes written, photos that must still come out, the log's word)
        cases = [
            ("FAT boot sector zeroed", [(FAT_START, b"\0" * 512)],
             {"baseline.jpg", "progressive.jpg", "exif_camera.jpg", "restart.jpg"},
             "Partition 2 (DOS FAT16 (0x06)) at byte %d: no file system known there" % FAT_START),
            ("ext4 superblock of absurd sizes",
             [(EXT_START + 1024 + 4, struct.pack("<I", 0xFFFFFFF0)), (EXT_START + 1024 + 24, struct.pack("<I", 40))],
             {"progressive.jpg", "exif_camera.jpg", "restart.jpg"},
             "Partition 3 (Linux (0x83)) at byte %d: no file system known there" % EXT_START),
            ("DOS table pointing past the disk", [(446 + 8, struct.pack("<II", 0x7FFFFFF0, 0x7FFFFFF0))],
             {"progressive.jpg", "exif_camera.jpg", "restart.jpg"}, "searched"),
        ]
        for name, patches, expected, said in cases:
            with self.subTest(name):
                disk = self.damaged(name.replace(" ", "_") + ".img", *patches)
                found, result, root = self.carve(disk, "--unallocated")
                self.assertTrue(expected <= found, "%s: %s" % (name, found))
                self.assertIn(said, result.stderr)
                listing = self.run_program("--list-volumes", disk).stdout
                self.assertIn("unknown", listing)

    def test_evidence_files_and_split_sets_read_as_the_disk(self):
        """The library reads through the run's input: an Expert Witness set and
        a split raw image list and carve as the raw disk does."""
        deleted = {n for n, p in self.placed.items() if p in ("deleted", "unpartitioned")}
        table = self.run_program("--list-volumes", self.disk).stdout
        inputs = []
        split = os.path.join(self.folder, "split")
        os.mkdir(split)
        data = pathlib.Path(self.disk).read_bytes()
        third = len(data) // 3 // 512 * 512 + 1000  # parts need not end on a sector
        for i, at in enumerate(range(0, len(data), third)):
            pathlib.Path(split, "disk.%03d" % (i + 1)).write_bytes(data[at:at + third])
        inputs.append(("split", os.path.join(split, "disk.001")))
        acquire = shutil.which("ewfacquire")
        if acquire:
            base = os.path.join(self.folder, "evidence")
            subprocess.run([acquire, "-u", "-q", "-f", "encase6", "-c", "fast", "-S", "3MiB", "-t", base, self.disk],
                           check=True, capture_output=True)
            inputs.append(("evidence", base + ".E01"))
        for kind, path in inputs:
            with self.subTest(kind):
                self.assertEqual(self.run_program("--list-volumes", path).stdout, table)
                found, _, _ = self.carve(path, "--unallocated")
                self.assertEqual(found, deleted)

    def test_folder_of_absurd_size_is_not_followed(self):
        with open(self.disk, "rb") as f:
            f.seek(EXT_START + 1024)
            superblock = f.read(1024)
            f.seek(EXT_START + 2048 + 8)
            table = struct.unpack("<I", f.read(4))[0]
        inode_size = struct.unpack_from("<H", superblock, 88)[0]
        root = EXT_START + table * 1024 + inode_size  # inode 2
        disk = self.damaged("root_of_absurd_size.img", (root + 4, struct.pack("<I", 0xFFFFFFF0)),
                            (root + 108, struct.pack("<I", 0x7FFF)))
        found, result, _ = self.carve(disk, "--unallocated")
        self.assertIn("ext4 file system at byte %d has 1 files said to be larger than it" % EXT_START, result.stderr)
        self.assertIn("restart.jpg", found)

    def test_fat_chain_loop_neither_hangs_nor_crashes(self):
        with open(self.disk, "rb") as f:
            f.seek(FAT_START)
            boot = f.read(512)
        reserved, fats, fat_sectors = struct.unpack_from("<H", boot, 14)[0], boot[16], struct.unpack_from("<H", boot, 22)[0]
        # Every FAT12 entry from cluster 2 on points to cluster 2: every chain loops.
        table = b"\xf8\xff\xff" + b"\x02\x20\x00" * ((fat_sectors * 512 - 3) // 3)
        patches = [(FAT_START + (reserved + i * fat_sectors) * 512, table) for i in range(fats)]
        disk = self.damaged("fat_loop.img", *patches)
        found, _, root = self.carve(disk)
        self.assertIn("restart.jpg", found)
        found, _, _ = self.carve(disk, "--unallocated")
        self.assertIn("restart.jpg", found)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    PROGRAM, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
