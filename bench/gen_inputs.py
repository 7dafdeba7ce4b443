#!/usr/bin/env python3
"""Makes the benchmark's inputs from a fixed seed.

  noheaders.bin  zeros, text and random bytes with no JPEG header in it
  mixed.bin      the same kind of filler holding real JPEGs of every kind at
                 aligned and unaligned offsets, some cut off, some corrupt
  pages.bin      a page file: 8192-byte pages of 8040 data bytes and a
                 152-byte trailer, with images spread over consecutive pages,
                 forwards and in reverse

Each input with images gets a manifest (manifest-<input>.tsv): one row per
image placed, with its offset, length, SHA-256, kind, whether it is intact
(its exact bytes can be recovered), its fourth header byte and its page
layout. The pictures are made here from generated pixels (cjpeg, exiftool);
no outside picture is used.

Usage: gen_inputs.py [--out DIR] [--size BYTES] [--pages-size BYTES]
                     [--pictures DIR] [--seed N] [--only NAME,...]
Sizes take a K, M or G suffix (binary). An input whose stamp (size, seed,
generator version) matches is not made again.
"""

import argparse
import hashlib
import os
import random
import subprocess
import sys
import tempfile

VERSION = 3  # raise when the output of this generator changes
HEADER = b"\xff\xd8\xff"
PAGE, PAGE_DATA = 8192, 8040
PAGE_TRAILER = PAGE - PAGE_DATA


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


# ---------------------------------------------------------------- pictures

def picture_ppm(rng, width, height, noise, gray=False):
    """A binary PPM (or PGM) of gradients, bands and noise. Noise is a bit
    mask (0x07 mild .. 0x7F heavy): the heavier, the larger the JPEG."""
    channels = 1 if gray else 3
    row_len = width * channels
    phase = rng.randrange(256)
    xgrad = bytes(((x // channels) * 255 // max(width - 1, 1) + phase * (x % channels)) & 255
                  for x in range(row_len))
    mask = bytes(v & noise for v in range(256))
    rows = []
    for y in range(height):
        shift = (y * 255 // max(height - 1, 1) + (y // 64) * 37) & 255
        table = bytes((v + shift) & 255 for v in range(256))
        base = xgrad.translate(table)
        jitter = rng.randbytes(row_len).translate(mask)
        mixed = int.from_bytes(base, "big") ^ int.from_bytes(jitter, "big")
        rows.append(mixed.to_bytes(row_len, "big"))
    magic = b"P5" if gray else b"P6"
    return magic + b"\n%d %d\n255\n" % (width, height) + b"".join(rows)


def cjpeg(ppm, options, tmp):
    src = os.path.join(tmp, "in.pnm")
    with open(src, "wb") as f:
        f.write(ppm)
    return subprocess.run(["cjpeg"] + options + [src], check=True, capture_output=True).stdout


def with_exif(jpeg, thumb, tmp, index):
    """An EXIF file: the JFIF APP0 taken out so the file starts FF D8 FF E1,
    camera tags and an embedded JPEG thumbnail."""
    path, tpath = os.path.join(tmp, "e.jpg"), os.path.join(tmp, "t.jpg")
    with open(path, "wb") as f:
        f.write(jpeg)
    with open(tpath, "wb") as f:
        f.write(thumb)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-JFIF:all=", path], check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=BenchCam", "-Model=Gen %d" % index,
                    "-DateTimeOriginal=2021:06:%02d 12:%02d:00" % (1 + index % 28, index % 60),
                    "-ThumbnailImage<=" + tpath, path], check=True)
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(b"\xff\xd8\xff\xe1"), "EXIF file does not start with APP1"
    return data


def scan_bounds(jpeg):
    """Start and end of the first scan's entropy-coded data."""
    sos = jpeg.index(b"\xff\xda")
    start = sos + 2 + int.from_bytes(jpeg[sos + 2:sos + 4], "big")
    return start, len(jpeg) - 2


def make_catalogue(rng, tmp):
    """The pictures every input draws from: (kind, bytes, intact)."""
    pics = []

    def add(kind, data, intact=True):
        assert data.startswith(HEADER)
        pics.append((kind, data, intact))

    def small_size():
        return rng.choice([(64, 48), (160, 120), (320, 240), (640, 480), (800, 600), (1024, 768)])

    def thumb():
        return cjpeg(picture_ppm(rng, 160, 120, 0x0F), ["-quality", "75"], tmp)

    for i in range(30):
        w, h = small_size()
        opts = ["-quality", str(rng.choice([50, 75, 85, 95]))]
        gray = i % 6 == 5
        if gray:
            opts.append("-grayscale")
        elif i % 5 == 4:
            opts += ["-sample", "1x1"]
        add("baseline", cjpeg(picture_ppm(rng, w, h, rng.choice([0x07, 0x1F, 0x3F]), gray), opts, tmp))
    for _ in range(20):
        w, h = small_size()
        add("progressive", cjpeg(picture_ppm(rng, w, h, 0x1F), ["-quality", "85", "-progressive"], tmp))
    for _ in range(12):
        w, h = small_size()
        add("optimized", cjpeg(picture_ppm(rng, w, h, 0x1F), ["-quality", "80", "-optimize"], tmp))
    for i in range(12):
        w, h = small_size()
        restart = ["1", "4", "8B", "1B"][i % 4]
        opts = ["-quality", "85", "-restart", restart] + (["-progressive"] if i % 3 == 2 else [])
        add("restart", cjpeg(picture_ppm(rng, w, h, 0x3F), opts, tmp))
    for i in range(20):
        w, h = small_size()
        opts = ["-quality", "90"] + (["-progressive"] if i % 4 == 3 else [])
        add("exif", with_exif(cjpeg(picture_ppm(rng, w, h, 0x1F), opts, tmp), thumb(), tmp, i))
    # Several-megabyte photographs, two of them from a "camera" with EXIF.
    for i in range(6):
        jpeg = cjpeg(picture_ppm(rng, 3000, 2000, 0x3F), ["-quality", "95"] +
                     (["-progressive"] if i == 2 else []) + (["-restart", "16"] if i == 3 else []), tmp)
        if i >= 4:
            add("large-exif", with_exif(jpeg, thumb(), tmp, 100 + i))
        else:
            add("large", jpeg)
    # Damaged copies: cut off inside the scan, or scan bytes overwritten.
    intact = [p for p in pics if p[2]]
    for i in range(8):
        _, data, _ = intact[rng.randrange(len(intact))]
        start, end = scan_bounds(data)
        add("truncated", data[:rng.randrange(start, end)], intact=False)
    for i in range(8):
        _, data, _ = intact[rng.randrange(len(intact))]
        start, end = scan_bounds(data)
        at = rng.randrange(start, max(start + 1, end - 64))
        bad = bytearray(data)
        bad[at:at + 48] = rng.randbytes(48)
        add("corrupt", bytes(bad), intact=False)
    return pics


def load_catalogue(out, seed):
    """Pictures are cached in <out>/pictures-<seed>-v<version>/."""
    folder = os.path.join(out, "pictures-%d-v%d" % (seed, VERSION))
    index = os.path.join(folder, "index.tsv")
    if not os.path.exists(index):
        print("making pictures in", folder, flush=True)
        with tempfile.TemporaryDirectory() as tmp:
            pics = make_catalogue(random.Random(seed), tmp)
        os.makedirs(folder, exist_ok=True)
        with open(index + ".part", "w") as f:
            for n, (kind, data, intact) in enumerate(pics):
                name = "%03d-%s.jpg" % (n, kind)
                with open(os.path.join(folder, name), "wb") as p:
                    p.write(data)
                f.write("%s\t%s\t%d\n" % (name, kind, int(intact)))
        os.rename(index + ".part", index)
    pics = []
    with open(index) as f:
        for line in f:
            name, kind, intact = line.rstrip("\n").split("\t")
            with open(os.path.join(folder, name), "rb") as p:
                pics.append((kind, p.read(), intact == "1"))
    return pics


# ------------------------------------------------------------------ filler

WORDS = ("the of and to in is was for on that with by as at from record table page index "
         "customer order invoice total amount date name address city status paid open "
         "closed error warning info debug user session request response GET POST 200 404 "
         "select insert update delete where value key null true false").split()


class Filler:
    """Zeros, text and random bytes in runs of varied length. With clean set,
    no FF D8 FF appears anywhere in what it produces, across runs too."""

    def __init__(self, rng, clean):
        self.rng = rng
        self.clean = clean
        self.tail = b""
        lines = []
        size = 0
        while size < 4 << 20:
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(4, 16)))
            line = "%08d %s\n" % (rng.randrange(10 ** 8), line)
            lines.append(line)
            size += len(line)
        self.text = "".join(lines).encode()

    def piece(self, n):
        kind = self.rng.random()
        if kind < 0.3:
            data = bytes(n)
        elif kind < 0.6:
            start = self.rng.randrange(len(self.text) - min(n, len(self.text)) + 1)
            data = (self.text[start:] + self.text * (n // len(self.text) + 1))[:n]
        else:
            data = self.rng.randbytes(n)
        return data

    def fix(self, data):
        """Breaks every FF D8 FF, including one that straddles the previous piece."""
        if not self.clean:
            return data
        joined = bytearray(self.tail + data)
        at = joined.find(HEADER)
        while at >= 0:
            joined[at + 1] = 0xD7
            at = joined.find(HEADER, at + 1)
        data = bytes(joined[len(self.tail):])
        return data

    def write(self, f, n, mean=2 << 20):
        """Writes n bytes of filler in runs of 4 KiB to about 4 x mean."""
        while n > 0:
            run = min(n, int(self.rng.expovariate(1 / mean)) + 4096)
            data = self.fix(self.piece(run))
            f.write(data)
            self.note(data)
            n -= run

    def note(self, written):
        self.tail = (self.tail + written)[-2:]


# ------------------------------------------------------------------ inputs

def stamp_ok(path, stamp):
    try:
        with open(path + ".stamp") as f:
            return f.read() == stamp and os.path.getsize(path) > 0
    except OSError:
        return False


def finish(path, stamp, manifest_rows=None, manifest=None):
    if manifest is not None:
        with open(manifest, "w") as f:
            f.write("offset\tlength\tsha256\tkind\tintact\tmarker\tlayout\n")
            for row in manifest_rows:
                f.write("\t".join(str(v) for v in row) + "\n")
    os.rename(path + ".part", path)
    with open(path + ".stamp", "w") as f:
        f.write(stamp)


def make_noheaders(out, size, seed):
    path = os.path.join(out, "noheaders.bin")
    stamp = "noheaders %d %d v%d" % (size, seed, VERSION)
    if stamp_ok(path, stamp):
        return
    print("making", path, flush=True)
    filler = Filler(random.Random(seed * 3 + 1), clean=True)
    with open(path + ".part", "wb") as f:
        filler.write(f, size)
    finish(path, stamp)


def pick_for(pics, budget, rng):
    """All pictures when they fit in budget bytes, else a spread of kinds."""
    chosen = list(pics)
    rng.shuffle(chosen)
    if sum(len(p[1]) for p in chosen) <= budget:
        return chosen
    chosen.sort(key=lambda p: len(p[1]))
    kept, used = [], 0
    for p in chosen:
        if used + len(p[1]) <= budget:
            kept.append(p)
            used += len(p[1])
    rng.shuffle(kept)
    return kept


def make_mixed(out, size, seed, pics):
    path = os.path.join(out, "mixed.bin")
    stamp = "mixed %d %d v%d" % (size, seed, VERSION)
    if stamp_ok(path, stamp):
        return
    print("making", path, flush=True)
    rng = random.Random(seed * 3 + 2)
    chosen = pick_for(pics, size // 3, rng)
    filler = Filler(rng, clean=False)
    slack = 4096 * (len(chosen) + 1)
    spare = size - sum(len(p[1]) for p in chosen) - slack
    cuts = sorted(rng.randrange(max(spare, 1)) for _ in chosen)
    gaps = [b - a for a, b in zip([0] + cuts, cuts + [spare])]
    rows = []
    with open(path + ".part", "wb") as f:
        pos = 0
        for (kind, data, intact), gap in zip(chosen, gaps):
            at = pos + gap
            style = rng.random()
            if style < 0.3:
                at = (at + 4095) // 4096 * 4096       # a file system block
            elif style < 0.5:
                at = (at + 511) // 512 * 512           # a sector
            elif at % 512 == 0:
                at += rng.randrange(1, 512)            # anywhere else
            filler.write(f, at - pos)
            f.write(data)
            filler.note(data)
            rows.append((at, len(data), hashlib.sha256(data).hexdigest(), kind, int(intact),
                         "%02X" % data[3], "plain"))
            pos = at + len(data)
        filler.write(f, size - pos)
    finish(path, stamp, rows, os.path.join(out, "manifest-mixed.tsv"))


def make_pages(out, size, seed, pics):
    """Images start at a page's first byte (the reader counts segments from
    the header) and continue in the data area of the next pages, or of the
    previous pages for reverse order."""
    path = os.path.join(out, "pages.bin")
    stamp = "pages %d %d v%d" % (size, seed, VERSION)
    if stamp_ok(path, stamp):
        return
    print("making", path, flush=True)
    rng = random.Random(seed * 3 + 3)
    npages = max(size // PAGE, 4)
    chosen = pick_for(pics[::3], npages * PAGE_DATA // 4, rng)
    data_of = [None] * npages  # page -> (image bytes) where an image lies
    rows = []
    free_from = 1
    spread = max(1, (npages - sum(len(p[1]) // PAGE_DATA + 1 for p in chosen)) // (len(chosen) + 1))
    for n, (kind, data, intact) in enumerate(chosen):
        pieces = [data[i:i + PAGE_DATA] for i in range(0, len(data), PAGE_DATA)]
        start = free_from + rng.randrange(spread)
        if start + len(pieces) > npages:
            break
        reverse = len(pieces) > 1 and n % 2 == 1
        run = list(range(start, start + len(pieces)))
        if reverse:
            run.reverse()                       # the header lies in the last page of the run
        for page, piece in zip(run, pieces):
            data_of[page] = piece
        layout = "plain" if len(pieces) == 1 else ("reverse" if reverse else "forward")
        rows.append((run[0] * PAGE, len(data), hashlib.sha256(data).hexdigest(), kind, int(intact),
                     "%02X" % data[3], layout))
        free_from = start + len(pieces)
    filler = Filler(rng, clean=False)
    with open(path + ".part", "wb") as f:
        for page in range(npages):
            piece = data_of[page]
            if piece is None:
                part = filler.fix(filler.piece(PAGE_DATA))
            else:
                part = piece + filler.fix(filler.piece(PAGE_DATA - len(piece))) if len(piece) < PAGE_DATA else piece
            # A trailer like a database page's: number, magic, checksum, zeros.
            trailer = (page.to_bytes(4, "little") + b"PGTR" +
                       hashlib.md5(part).digest()[:8]).ljust(PAGE_TRAILER, b"\0")
            trailer = trailer.replace(b"\xff", b"\xfe")  # no marker bytes in the trailer
            f.write(part + trailer)
            filler.tail = trailer[-2:]
    rows.sort()
    finish(path, stamp, rows, os.path.join(out, "manifest-pages.tsv"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default="/work/bench-data")
    ap.add_argument("--size", default="1G", type=parse_size)
    ap.add_argument("--pages-size", default=None, type=parse_size)
    ap.add_argument("--pictures", help="folder that keeps the pictures between sizes (default: --out)")
    ap.add_argument("--seed", default=20240611, type=int)
    ap.add_argument("--only", default="noheaders,mixed,pages")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    only = set(args.only.split(","))
    pages_size = args.pages_size if args.pages_size is not None else args.size // 4
    if only & {"mixed", "pages"}:
        pics = load_catalogue(args.pictures or args.out, args.seed)
    if "noheaders" in only:
        make_noheaders(args.out, args.size, args.seed)
    if "mixed" in only:
        make_mixed(args.out, args.size, args.seed, pics)
    if "pages" in only:
        make_pages(args.out, pages_size, args.seed, pics)


if __name__ == "__main__":
    sys.exit(main())
