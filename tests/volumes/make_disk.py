#!/usr/bin/env python3
"""Makes a small disk image with a DOS partition table, a FAT and an ext4
partition and space no partition holds, with photos in files, deleted and in
the free space, using the Debian tools (mkfs.vfat, mtools, mkfs.ext4,
debugfs); nothing is mounted.

    make_disk.py DISK FOLDER_OF_JPEGS [--scale N]

Prints one line per photo placed: "<kept|deleted|unpartitioned> <name>".
--scale N makes each file system N times larger and copies each photo N
times (for the bench). Exits 77 when a tool is missing.
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

MIB = 1 << 20
TOOLS = ["mkfs.vfat", "mcopy", "mdel", "mkfs.ext4", "debugfs"]


def tool(name):
    for folder in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/sbin"]:
        candidate = pathlib.Path(folder) / name
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    return None


def run(*args, env=None):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def mbr(entries, disk_sectors):
    """A DOS partition table: (type, first sector, sectors) per entry."""
    table = bytearray(512)
    for i, (kind, first, count) in enumerate(entries):
        entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", kind, b"\xfe\xff\xff", first, count)
        table[446 + 16 * i:446 + 16 * (i + 1)] = entry
    table[510:512] = b"\x55\xaa"
    return bytes(table)


def fat_volume(path, size, keep, delete, env):
    with open(path, "wb") as f:
        f.truncate(size)
    run(tool("mkfs.vfat"), "-n", "PHOTOS", str(path))
    for photo in keep + delete:
        run(tool("mcopy"), "-i", str(path), str(photo[1]), "::" + photo[0], env=env)
    for photo in delete:
        run(tool("mdel"), "-i", str(path), "::" + photo[0], env=env)


def ext_volume(path, size, keep, delete):
    with open(path, "wb") as f:
        f.truncate(size)
    run(tool("mkfs.ext4"), "-q", "-F", "-O", "^has_journal", "-b", "1024", str(path))
    commands = "".join(f"write {p[1]} {p[0]}\n" for p in keep + delete)
    commands += "".join(f"rm {p[0]}\n" for p in delete)
    subprocess.run([tool("debugfs"), "-w", "-f", "-", str(path)], input=commands.encode(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    args = sys.argv[1:]
    scale = 1
    if "--scale" in args:
        at = args.index("--scale")
        scale = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [name for name in TOOLS if tool(name) is None]
    if missing:
        print("missing: " + " ".join(missing), file=sys.stderr)
        return 77
    disk = pathlib.Path(args[0])
    photos = sorted(pathlib.Path(args[1]).glob("*.jpg"))
    by_name = {p.name: p for p in photos}
    # Each photo once, so a recovered file names its place.
    plan = {
        "fat_kept": ["baseline.jpg"],
        "fat_deleted": ["progressive.jpg"],
        "ext_kept": ["restart_stuffed.jpg"],
        "ext_deleted": ["exif_camera.jpg"],
        "unpartitioned": ["restart.jpg"],
    }

    def files(key):
        out = []
        for name in plan[key]:
            for copy in range(scale):
                stem = name[:-4] if scale == 1 else f"{name[:-4]}{copy}"
                out.append((stem + ".jpg", by_name[name]))
        return out

    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    fat_size, ext_size, tail = 4 * MIB * scale, 4 * MIB * scale, MIB // 4
    with tempfile.TemporaryDirectory() as scratch:
        fat = pathlib.Path(scratch) / "fat.img"
        ext = pathlib.Path(scratch) / "ext.img"
        fat_volume(fat, fat_size, files("fat_kept"), files("fat_deleted"), env)
        ext_volume(ext, ext_size, files("ext_kept"), files("ext_deleted"))
        first = 2048
        second = first + fat_size // 512
        end = second + ext_size // 512
        with open(disk, "wb") as out:
            out.write(mbr([(0x06, first, fat_size // 512), (0x83, second, ext_size // 512)], end + tail // 512))
            out.truncate(first * 512)
            out.seek(first * 512)
            with open(fat, "rb") as f:
                shutil.copyfileobj(f, out)
            with open(ext, "rb") as f:
                shutil.copyfileobj(f, out)
            # Space after the last partition, with a photo in it.
            for name, path in files("unpartitioned"):
                out.write(b"\0" * 4096)
                out.write(path.read_bytes())
            out.truncate(end * 512 + tail)
    for key, place in [("fat_kept", "kept"), ("ext_kept", "kept"), ("fat_deleted", "deleted"),
                       ("ext_deleted", "deleted"), ("unpartitioned", "unpartitioned")]:
        for name, _ in files(key):
            print(place, name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
