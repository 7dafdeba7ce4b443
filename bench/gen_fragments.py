#!/usr/bin/env python3
"""Inputs with photos stored in pieces, and a manifest of their true byte runs.

Writes under OUT (default /work/bench-data/fragments/, outside the repository):

  fragments-4096.img, fragments-512.img  made-up disks of 4 KiB and 512-byte
      clusters: photos whole, in two pieces with a gap of every kind (zeros,
      text, random bytes, a piece of another photo, another photo whole),
      in three and four pieces, and with the second piece stored before the
      first; every other cluster is noise;
  fragments-progressive-4096.img, fragments-progressive-512.img  the same
      kinds with progressive photos (the first photos made progressive by
      jpegtran, losslessly);
  fat32.img  a real FAT32 file system (mkfs.vfat, mtools) in which the file
      system itself fragmented the photos: it was filled with small files,
      every other one deleted, and the photos copied in;
  manifest-<input>.json  per photo: its SHA-256, length, kind and the byte
      runs (input offset, length) that give it in order.

The photos are natural-looking pictures made by ImageMagick (plasma
fractals, baseline JPEG, 4:2:0) from fixed seeds, cached in OUT/photos/;
their progressive copies are cached there as progressiveNNN.jpg.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import tempfile

SEED = 20261217


def make_photos(out, count):
    folder = os.path.join(out, "photos")
    os.makedirs(folder, exist_ok=True)
    sizes = [(1600, 1200), (1280, 960), (2048, 1536), (1024, 768)]
    photos = []
    for i in range(count):
        path = os.path.join(folder, "photo%03d.jpg" % i)
        if not os.path.exists(path):
            w, h = sizes[i % len(sizes)]
            subprocess.run(["convert", "-seed", str(SEED + i), "-size", "%dx%d" % (w, h), "plasma:fractal",
                            "-blur", "0x0.7", "-quality", str(85 + i % 10), "-sampling-factor", "2x2",
                            "-interlace", "none", path], check=True)
        photos.append(open(path, "rb").read())
    return photos


def make_progressive(out, photos, count):
    """The first photos made progressive (jpegtran, lossless: the same
    coefficients in the library's default progression of ten scans)."""
    folder = os.path.join(out, "photos")
    progressive = []
    for i in range(count):
        path = os.path.join(folder, "progressive%03d.jpg" % i)
        if not os.path.exists(path):
            data = subprocess.run(["jpegtran", "-progressive", "-copy", "none"], input=photos[i],
                                  capture_output=True, check=True).stdout
            with open(path, "wb") as f:
                f.write(data)
        progressive.append(open(path, "rb").read())
    return progressive


def text_bytes(n):
    line = b"The committee met on Tuesday; the minutes follow. Budget, roof, garden, the summer fair. "
    return (line * (n // len(line) + 1))[:n]


class Disk:
    """Clusters of noise, with pieces put on cluster boundaries."""

    def __init__(self, cluster, clusters, rng):
        self.cluster = cluster
        self.bytes = bytearray(rng.randbytes(cluster * clusters))
        self.used = [False] * clusters
        self.rng = rng

    def clusters_of(self, length):
        return (length + self.cluster - 1) // self.cluster

    def free_run(self, count, after=0):
        """The first run of count free clusters at or after `after`, with one
        free cluster of noise before and after it."""
        start = max(after, 1)
        while start + count + 1 < len(self.used):
            if not any(self.used[start - 1:start + count + 1]):
                return start
            start += 1
        raise SystemExit("disk too small")

    def put(self, cluster, data):
        at = cluster * self.cluster
        self.bytes[at:at + len(data)] = data
        for c in range(cluster, cluster + self.clusters_of(len(data))):
            self.used[c] = True


def split(length, cluster, parts, rng):
    """Piece lengths (multiples of the cluster but the last) that add up to length."""
    clusters = (length + cluster - 1) // cluster
    cuts = sorted(rng.sample(range(1, clusters), parts - 1))
    lengths, prev = [], 0
    for c in cuts + [clusters]:
        lengths.append(min(c * cluster, length) - prev * cluster)
        prev = c
    return lengths


def make_disk(out, photos, cluster, rng, name=None):
    total = sum(len(p) for p in photos) * 3 // cluster + 4096
    disk = Disk(cluster, total, rng)
    manifest = []
    kinds = ["contiguous", "gap:zeros", "gap:text", "gap:random", "gap:other-piece", "gap:other-whole",
             "three-pieces", "four-pieces", "second-before-first"]
    cursor = 4
    for i, photo in enumerate(photos):
        kind = kinds[i % len(kinds)]
        n = disk.clusters_of(len(photo))
        runs = []
        if kind == "contiguous":
            at = disk.free_run(n, cursor)
            disk.put(at, photo)
            runs = [(at * cluster, len(photo))]
            cursor = at + n + 2
        elif kind.startswith("gap:") or kind in ("three-pieces", "four-pieces"):
            parts = {"three-pieces": 3, "four-pieces": 4}.get(kind, 2)
            lengths = split(len(photo), cluster, parts, rng)
            gap_kind = kind[4:] if kind.startswith("gap:") else rng.choice(["zeros", "text", "random"])
            other = photos[(i + 1) % len(photos)]
            offset = 0
            for j, length in enumerate(lengths):
                if j > 0:
                    gap_clusters = rng.randint(1, 24)
                    if gap_kind == "zeros":
                        gap = bytes(gap_clusters * cluster)
                    elif gap_kind == "text":
                        gap = text_bytes(gap_clusters * cluster)
                    elif gap_kind == "random":
                        gap = rng.randbytes(gap_clusters * cluster)
                    elif gap_kind == "other-piece":
                        start = rng.randrange(1, max(2, len(other) // cluster - gap_clusters)) * cluster
                        gap = other[start:start + gap_clusters * cluster]
                    else:  # another photo whole, as a file of its own
                        gap = other
                    at = disk.free_run(disk.clusters_of(len(gap)), cursor)
                    disk.put(at, gap)
                    cursor = at + disk.clusters_of(len(gap))
                piece = photo[offset:offset + length]
                at = disk.free_run(disk.clusters_of(len(piece)), cursor)
                disk.put(at, piece)
                runs.append((at * cluster, len(piece)))
                cursor = at + disk.clusters_of(len(piece))
                offset += length
            cursor += 2
        elif kind == "second-before-first":
            lengths = split(len(photo), cluster, 2, rng)
            second = disk.free_run(disk.clusters_of(lengths[1]), cursor)
            disk.put(second, photo[lengths[0]:])
            first = disk.free_run(disk.clusters_of(lengths[0]), second + disk.clusters_of(lengths[1]) + 3)
            disk.put(first, photo[:lengths[0]])
            runs = [(first * cluster, lengths[0]), (second * cluster, lengths[1])]
            cursor = first + disk.clusters_of(lengths[0]) + 2
        manifest.append({"kind": kind, "sha256": hashlib.sha256(photo).hexdigest(), "length": len(photo),
                         "pieces": len(runs), "runs": runs})
    # Whole "other" photos written into gaps are photos of the disk too.
    seen = {m["sha256"] for m in manifest}
    data = bytes(disk.bytes[:cursor * cluster + 64 * cluster])
    for p in photos:
        h = hashlib.sha256(p).hexdigest()
        at = data.find(p)
        if h not in seen and at >= 0:
            manifest.append({"kind": "contiguous", "sha256": h, "length": len(p), "pieces": 1, "runs": [(at, len(p))]})
            seen.add(h)
    name = name or "fragments-%d.img" % cluster
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    with open(os.path.join(out, "manifest-%s.json" % name), "w") as f:
        json.dump(manifest, f, indent=1)
    return name


def make_fat32(out, photos, rng):
    """A FAT32 file system in which the photos were fragmented by the file
    system: small files fill it, every other one is deleted, then the
    photos are copied in."""
    name = "fat32.img"
    path = os.path.join(out, name)
    size_mb = 320  # FAT32 of 4 KiB clusters needs at least 65525 of them
    with open(path, "wb") as f:
        f.truncate(size_mb << 20)
    subprocess.run(["mkfs.vfat", "-F", "32", "-s", "8", "-n", "BENCH", path], check=True, capture_output=True)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    with tempfile.TemporaryDirectory() as tmp:
        # Files of 64 to 256 KiB filling the volume, copied a batch at a
        # time (the last batches may find it full); every other one deleted
        # leaves holes that split a photo into a few pieces.
        names, batch, filled = [], [], 0
        while filled < (size_mb << 20) - (1 << 19):
            n = "F%05d.BIN" % len(names)
            length = rng.choice([64, 96, 128, 192, 256]) << 10
            with open(os.path.join(tmp, n), "wb") as f:
                f.write(rng.randbytes(length))
            names.append(n)
            batch.append(os.path.join(tmp, n))
            filled += length
            if len(batch) == 200:
                subprocess.run(["mcopy", "-i", path] + batch + ["::"], env=env, capture_output=True)
                batch = []
        if batch:
            subprocess.run(["mcopy", "-i", path] + batch + ["::"], env=env, capture_output=True)
        listed = subprocess.run(["mdir", "-b", "-i", path, "::"], env=env, capture_output=True, text=True).stdout
        present = sorted(line.strip().split("/")[-1] for line in listed.splitlines() if line.strip().endswith(".BIN"))
        deleted = ["::" + n for n in present[::2]]
        for i in range(0, len(deleted), 200):
            subprocess.run(["mdel", "-i", path] + deleted[i:i + 200], env=env, check=True, capture_output=True)
        for i, p in enumerate(photos):
            src = os.path.join(tmp, "P%03d.JPG" % i)
            with open(src, "wb") as f:
                f.write(p)
            subprocess.run(["mcopy", "-i", path, src, "::P%03d.JPG" % i], env=env, check=True, capture_output=True)
    data = open(path, "rb").read()
    manifest = []
    cluster = 4096
    for p in photos:
        # The true runs: follow the photo's clusters through the image.
        runs, offset = [], 0
        while offset < len(p):
            piece = p[offset:offset + cluster]
            at = data.find(piece, runs[-1][0] + runs[-1][1] if runs else 0)
            if at < 0:
                at = data.find(piece)
            if runs and runs[-1][0] + runs[-1][1] == at:
                runs[-1] = (runs[-1][0], runs[-1][1] + len(piece))
            else:
                runs.append((at, len(piece)))
            offset += len(piece)
        manifest.append({"kind": "fat32", "sha256": hashlib.sha256(p).hexdigest(), "length": len(p),
                         "pieces": len(runs), "runs": runs})
    with open(os.path.join(out, "manifest-%s.json" % name), "w") as f:
        json.dump(manifest, f, indent=1)
    return name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="/work/bench-data/fragments")
    parser.add_argument("--photos", type=int, default=36)
    parser.add_argument("--progressive", type=int, default=18, help="progressive photos (0: none)")
    parser.add_argument("--progressive-only", action="store_true", help="write only the progressive disks")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    photos = make_photos(args.out, args.photos)
    rng = random.Random(SEED)
    for cluster in () if args.progressive_only else (4096, 512):
        print("wrote", make_disk(args.out, photos, cluster, rng))
    if not args.progressive_only and shutil.which("mkfs.vfat") and shutil.which("mcopy"):
        print("wrote", make_fat32(args.out, photos[:12], rng))
    # Progressive photos on disks of their own, from a generator of their
    # own: the inputs above stay what they were.
    if args.progressive and shutil.which("jpegtran"):
        progressive = make_progressive(args.out, photos, min(args.progressive, len(photos)))
        prng = random.Random(SEED + 1)
        for cluster in (4096, 512):
            print("wrote", make_disk(args.out, progressive, cluster, prng, "fragments-progressive-%d.img" % cluster))


if __name__ == "__main__":
    main()
