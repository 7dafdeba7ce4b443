#!/usr/bin/env bash
# Makes the seeds of the volumes fuzz target (fuzz/corpus-volumes): tiny
# disk images with a DOS or a GUID partition table holding a FAT and an ext4 file
# system made by mkfs.vfat and mkfs.ext4 (a fixture photo in each, one
# deleted), a bare file system without a table, and damaged copies: a zeroed
# boot sector, a superblock of absurd sizes, a FAT whose chains loop, a table
# whose entries overlap and point past the disk.
#   bash fuzz/make_volumes_corpus.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/fuzz/corpus-volumes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 PATH=$PATH:/usr/sbin:/sbin
mkdir -p "$out"
cd "$work"
truncate -s 64K fat.img
mkfs.vfat fat.img >/dev/null
mcopy -i fat.img "$root/tests/data/baseline.jpg" ::a.jpg
mcopy -i fat.img "$root/tests/data/exif_camera.jpg" ::b.jpg
mdel -i fat.img ::b.jpg
truncate -s 128K ext.img
mkfs.ext4 -q -F -O ^has_journal,^resize_inode -b 1024 -N 16 ext.img
printf 'write %s a.jpg\nwrite %s b.jpg\nrm b.jpg\n' "$root/tests/data/restart.jpg" \
  "$root/tests/data/progressive.jpg" | debugfs -w -f - ext.img >/dev/null 2>&1
python3 - "$out" "$root/tests/volumes" <<'PY'
import struct, sys
out = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from make_disk import gpt  # noqa: E402
fat = open("fat.img", "rb").read()
ext = open("ext.img", "rb").read()

def table(entries):
    mbr = bytearray(512)
    for i, (kind, first, count) in enumerate(entries):
        mbr[446 + 16 * i:462 + 16 * i] = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", kind, b"\xfe\xff\xff", first, count)
    mbr[510:512] = b"\x55\xaa"
    return bytes(mbr)

def disk(entries=((0x06, 1, 128), (0x83, 129, 256))):
    return table(entries) + fat + ext

def patched(data, *patches):
    data = bytearray(data)
    for at, b in patches:
        data[at:at + len(b)] = b
    return bytes(data)

reserved, fats, fat_sectors = struct.unpack_from("<H", fat, 14)[0], fat[16], struct.unpack_from("<H", fat, 22)[0]
loop = b"\xf8\xff\xff" + b"\x02\x20\x00" * ((fat_sectors * 512 - 3) // 3)
seeds = {
    "disk": disk(),
    "gpt": gpt([("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", 34, 128), ("0FC63DAF-8483-4772-8E79-3D69D8477DE4", 162, 256)],
               418) + fat + ext,
    "fat_alone": fat,
    "ext_alone": ext,
    "fat_boot_zeroed": patched(disk(), (512, b"\0" * 512)),
    "ext_absurd_sizes": patched(disk(), (512 + len(fat) + 1024 + 4, struct.pack("<I", 0xFFFFFFF0)),
                                (512 + len(fat) + 1024 + 24, struct.pack("<I", 40))),
    "fat_loop": patched(disk(), *[(512 + (reserved + i * fat_sectors) * 512, loop) for i in range(fats)]),
    "table_overlapping": disk(((0x06, 1, 384), (0x83, 1, 128), (0x07, 0x7FFFFFF0, 0x7FFFFFF0))),
}
for name, data in seeds.items():
    open("%s/%s" % (out, name), "wb").write(data)
PY
