#!/usr/bin/env python3
"""Makes a small disk image with a DOS partition table, a FAT and an ext4
partition and space no partition holds, with photos in files, deleted and in
the free space, using the Debian tools (mkfs.vfat, mtools, mkfs.ext4,
debugfs); nothing is mounted.

    make_disk.py DISK FOLDER_OF_JPEGS [--gpt] [--scale N] [--fill PERCENT]

--gpt writes a GUID partition table (behind a protective DOS entry) instead
of the DOS table. Prints one line per photo placed: "<kept|deleted|unpartitioned|slack> <name>".
For the bench: --scale N makes each file system N times larger and copies
each photo N times; --fill PERCENT fills each file system that far with files
of random bytes and puts a photo in the slack of a file's last ext4 block.
Exits 77 when a tool is missing.
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
import zlib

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


def gpt(entries, disk_sectors):
    """A protective DOS entry and a GUID partition table: (type GUID, first sector, sectors) per entry."""
    table = bytearray(32 * 512)
    for i, (kind, first, count) in enumerate(entries):
        name = ("part%d" % (i + 1)).encode("utf-16-le")
        table[128 * i:128 * (i + 1)] = struct.pack("<16s16sQQQ72s", uuid.UUID(kind).bytes_le,
                                                   uuid.UUID(int=i + 1).bytes_le, first, first + count - 1, 0, name)
    header = bytearray(struct.pack("<8sIIIIQQQQ16sQIII", b"EFI PART", 0x10000, 92, 0, 0, 1, disk_sectors - 1, 34,
                                   disk_sectors - 34, uuid.UUID(int=99).bytes_le, 2, 128, 128,
                                   zlib.crc32(bytes(table))))
    struct.pack_into("<I", header, 16, zlib.crc32(bytes(header)))
    return mbr([(0xEE, 1, min(disk_sectors - 1, 0xFFFFFFFF))], disk_sectors) + bytes(header).ljust(512, b"\0") + \
        bytes(table)


def fillers(folder, size, percent):
    """Files of random bytes, together about percent of size."""
    out = []
    left = size * percent // 100
    while left > 0:
        name = "fill%04d.bin" % len(out)
        path = pathlib.Path(folder) / name
        path.write_bytes(os.urandom(min(left, 8 * MIB)))
        out.append((name, path))
        left -= 8 * MIB
    return out


def fat_volume(path, size, keep, delete, env, fill=()):
    with open(path, "wb") as f:
        f.truncate(size)
    run(tool("mkfs.vfat"), "-n", "PHOTOS", str(path))
    for photo in list(fill) + keep + delete:
        run(tool("mcopy"), "-i", str(path), str(photo[1]), "::" + photo[0], env=env)
    for photo in delete:
        run(tool("mdel"), "-i", str(path), "::" + photo[0], env=env)


def ext_volume(path, size, keep, delete, fill=()):
    with open(path, "wb") as f:
        f.truncate(size)
    run(tool("mkfs.ext4"), "-q", "-F", "-O", "^has_journal", "-b", "1024", str(path))
    commands = "".join(f"write {p[1]} {p[0]}\n" for p in list(fill) + keep + delete)
    commands += "".join(f"rm {p[0]}\n" for p in delete)
    subprocess.run([tool("debugfs"), "-w", "-f", "-", str(path)], input=commands.encode(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ext_volume_add(path, name, source):
    subprocess.run([tool("debugfs"), "-w", "-R", f"write {source} {name}", str(path)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    args = sys.argv[1:]
    scale, fill = 1, 0
    use_gpt = "--gpt" in args
    if use_gpt:
        args.remove("--gpt")
    if "--scale" in args:
        at = args.index("--scale")
        scale = int(args[at + 1])
        del args[at:at + 2]
    if "--fill" in args:
        at = args.index("--fill")
        fill = int(args[at + 1])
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
        fat_fill = fillers(scratch, fat_size, fill) if fill else []
        fat_volume(fat, fat_size, files("fat_kept"), files("fat_deleted"), env, fat_fill)
        ext_fill = fillers(scratch, ext_size, fill) if fill else []
        ext_volume(ext, ext_size, files("ext_kept"), files("ext_deleted"), ext_fill)
        slack = []
        if fill:
            # A 100-byte file; a photo in the rest of its 1024-byte block.
            note = pathlib.Path(scratch) / "note.txt"
            note.write_bytes(b"n" * 100)
            ext_volume_add(ext, "note.txt", note)
            block = int(subprocess.run([tool("debugfs"), "-R", "blocks note.txt", str(ext)], capture_output=True,
                                       text=True, check=True).stdout.split()[0])
            photo = by_name["exif_camera.jpg"].read_bytes()
            with open(ext, "r+b") as f:
                f.seek(block * 1024 + 100)
                f.write(photo[:1024 - 100])
            slack.append("exif_camera.jpg")
        first = 2048
        second = first + fat_size // 512
        end = second + ext_size // 512
        with open(disk, "wb") as out:
            if use_gpt:
                out.write(gpt([("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", first, fat_size // 512),
                               ("0FC63DAF-8483-4772-8E79-3D69D8477DE4", second, ext_size // 512)], end + tail // 512))
            else:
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
    for name in slack:
        print("slack", name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
