#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: into corpus/ the test JPEGs and small
containers built from them, each behind the five settings bytes the engine
target reads first (FuzzSettings.h); into corpus-facts/ the test JPEGs behind
the piece sizes the facts target reads first (FuzzImageFacts.cpp). Run again
only to change the seeds."""
import os
import random
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "tests", "data")
out = os.path.join(here, "corpus")
out_facts = os.path.join(here, "corpus-facts")

ANY, JFIF, EXIF = 0, 1, 2
SEGMENTED, REVERSE, COMPLETE, SKIP1, SKIP2, DAMAGED = 4, 8, 16, 32, 64, 128


def settings(flags, segment=8040, gap=152):
    special = {0: 0xFFF0, 8040: 0xFFF8, 152: 0xFFF9, 8192: 0xFFFA, 4096: 0xFFFB,
               4294967295: 0xFFF4}
    code = lambda v: special.get(v, v)
    return struct.pack("<BHH", flags, code(segment), code(gap))


def jpeg(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


def filler(n, seed):
    r = random.Random(seed)
    b = bytearray(r.randrange(256) for _ in range(n))
    for i in range(n - 1):
        if b[i] == 0xFF and b[i + 1] == 0xD8:
            b[i + 1] = 0
    return bytes(b)


def segmented(stream, segment, gap, reverse=False, seed=9):
    """Lays a stream out in segments of segment bytes whose last gap bytes
    are noise; in reverse order the first segment ends up last."""
    usable = segment - gap
    blocks = [stream[i:i + usable].ljust(usable, b"\0") + filler(gap, seed + i)
              for i in range(0, len(stream), usable)]
    if reverse:
        blocks.reverse()
    return b"".join(blocks)


def sized_frame(image, width, height):
    """The image with its frame header claiming another size."""
    b = bytearray(image)
    for marker in (0xC0, 0xC1, 0xC2):
        at = b.find(bytes([0xFF, marker]))
        if at >= 0:
            struct.pack_into(">HH", b, at + 5, height, width)
            return bytes(b)
    sys.exit("no frame header")


def main():
    os.makedirs(out, exist_ok=True)
    names = ["baseline.jpg", "progressive.jpg", "restart.jpg", "restart_stuffed.jpg", "exif_thumbnail.jpg"]
    seeds = {}
    for name in names:
        stem = name[:-4]
        seeds[stem] = settings(ANY) + jpeg(name)
        seeds[stem + "-complete"] = settings(COMPLETE) + jpeg(name)
    seeds["exif-only"] = settings(EXIF) + jpeg("exif_thumbnail.jpg")
    seeds["jfif-only"] = settings(JFIF) + jpeg("exif_thumbnail.jpg")

    container = filler(300, 1) + jpeg("baseline.jpg") + filler(200, 2) + jpeg("exif_thumbnail.jpg") \
        + filler(100, 3) + jpeg("progressive.jpg")[:700]
    seeds["container"] = settings(ANY) + container
    seeds["container-complete"] = settings(COMPLETE) + container
    seeds["container-skips"] = settings(SKIP1 | SKIP2) + container

    seeds["segmented"] = settings(SEGMENTED, 64, 8) + segmented(jpeg("baseline.jpg"), 64, 8)
    seeds["segmented-reverse"] = settings(SEGMENTED | REVERSE, 64, 8) + \
        segmented(jpeg("restart.jpg"), 64, 8, reverse=True)
    seeds["segmented-complete"] = settings(SEGMENTED | COMPLETE, 100, 10) + segmented(jpeg("progressive.jpg"), 100, 10)
    seeds["segment-huge"] = settings(SEGMENTED, 4294967295, 152) + jpeg("baseline.jpg")
    seeds["segment-zero"] = settings(SEGMENTED, 0, 0) + jpeg("baseline.jpg")
    seeds["gap-not-smaller"] = settings(SEGMENTED, 152, 152) + jpeg("baseline.jpg")
    seeds["segment-one-usable-byte"] = settings(SEGMENTED, 2, 1) + jpeg("baseline.jpg")

    # Frames past what the library's loader is given: decoded directly at 1/8
    # scale (kept small, so that fuzzing stays fast), or refused for memory.
    seeds["frame-large-complete"] = settings(COMPLETE) + sized_frame(jpeg("baseline.jpg"), 9500, 9500)
    seeds["frame-65500-progressive-complete"] = settings(COMPLETE) + \
        sized_frame(jpeg("progressive.jpg"), 65500, 65500)
    seeds["truncated-complete"] = settings(COMPLETE) + jpeg("baseline.jpg")[:900]

    # FF fill bytes before a table and before the end of image.
    b = jpeg("baseline.jpg")
    at = b.find(b"\xff\xdb")
    filled = b[:at] + b"\xff\xff\xff" + b[at:-2] + b"\xff\xff" + b[-2:]
    seeds["fill-bytes"] = settings(ANY) + filled
    seeds["fill-bytes-complete"] = settings(COMPLETE) + filled

    # A medium with unreadable stretches (FuzzSettings.h): one at the first
    # byte, one inside the second image.
    def damaged(flags, ranges, medium):
        head = bytes([len(ranges)]) + b"".join(struct.pack("<HH", o, n) for o, n in ranges)
        return settings(flags | DAMAGED) + head + medium
    seeds["damaged"] = damaged(ANY, [(0, 512), (len(container) - 900, 100)], container)
    seeds["damaged-complete"] = damaged(COMPLETE, [(350, 600)], container)
    seeds["damaged-segmented"] = damaged(SEGMENTED, [(1000, 512)], segmented(jpeg("progressive.jpg"), 100, 10))
    # No damage, a reserve one 8 KiB step below what is free: the guard stops
    # the run after an output or two.
    many = b"".join(filler(50, 10 + k) + jpeg("baseline.jpg") for k in range(12))
    seeds["reserve-guard"] = settings(ANY | DAMAGED) + bytes([4]) + many

    for name, blob in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(blob)
    print(len(seeds), "seeds in", out)
    facts_seeds()


def pieces(sizes):
    """The facts target's head: how many piece sizes, the sizes (0 is 64 KiB),
    the last one also saying where the prefix is cut (in 255ths)."""
    return bytes([len(sizes) - 1] + sizes)


def facts_seeds():
    os.makedirs(out_facts, exist_ok=True)
    seeds = {}
    for name in ["baseline.jpg", "progressive.jpg", "restart.jpg", "restart_stuffed.jpg", "exif_thumbnail.jpg",
                 "exif_camera.jpg"]:
        stem = name[:-4]
        seeds[stem] = pieces([1, 7, 128]) + jpeg(name)
        seeds[stem + "-whole"] = pieces([0]) + jpeg(name)
    # Fill bytes before the first marker and the frame.
    b = jpeg("baseline.jpg")
    at = b.find(b"\xff\xc0")
    seeds["fill-bytes"] = pieces([3, 64, 100]) + b[:2] + b"\xff\xff" + b[2:at] + b"\xff\xff\xff" + b[at:]
    # The Exif IFD pointer aimed at IFD0.
    c = bytearray(jpeg("exif_camera.jpg"))
    at = c.find(b"\x69\x87\x04\x00\x01\x00\x00\x00")
    struct.pack_into("<I", c, at + 8, 8)
    seeds["exif-ifd-loop"] = pieces([5, 200]) + bytes(c)
    for name, blob in seeds.items():
        with open(os.path.join(out_facts, name), "wb") as f:
            f.write(blob)
    print(len(seeds), "seeds in", out_facts)


main()
