#!/usr/bin/env python3
"""Scores the rejoining of photos stored in pieces (bench/gen_fragments.py's
inputs) and times it against the same runs without it and PhotoRec's
brute-force mode.

For each input and each row: wall and CPU seconds, and per kind of photo
(contiguous, two pieces by gap, three and four pieces, second piece first,
FAT32; the same kinds with progressive photos): byte-exact (an output is the photo), partial (an output begins with
the photo's first cluster but is not it) and, over all outputs, wrong joins
(an output that the JPEG library decodes without a warning, that begins as
one of the photos, and is none of them).

  python3 bench/fragments.py [--data /work/bench-data/fragments] [--build build] [--only NAME,...]
"""

import argparse
import collections
import hashlib
import json
import os
import resource
import shutil
import subprocess
import tempfile
import time


def run(cmd, cwd=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def outputs(folder):
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith(".jpg"):
                found.append(os.path.join(root, name))
    return found


def decodes_clean(path):
    r = subprocess.run(["djpeg", "-outfile", "/dev/null", path], capture_output=True)
    return r.returncode == 0 and not r.stderr


def score(manifest, paths, first_clusters):
    by_hash = {m["sha256"]: m for m in manifest}
    exact = set()
    starts = collections.Counter()
    wrong = 0
    for path in paths:
        data = open(path, "rb").read()
        h = hashlib.sha256(data).hexdigest()
        if h in by_hash:
            exact.add(h)
            continue
        begins = first_clusters.get(data[:4096])
        if begins:
            starts[begins] += 1
            if decodes_clean(path):
                wrong += 1
    table = collections.defaultdict(lambda: [0, 0, 0])
    for m in manifest:
        row = table[m["kind"]]
        row[0] += 1
        if m["sha256"] in exact:
            row[1] += 1
        elif starts[m["sha256"]]:
            row[2] += 1
    return table, wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="/work/bench-data/fragments")
    parser.add_argument("--build", default="build")
    parser.add_argument("--no-photorec", action="store_true")
    parser.add_argument("--only", default="", help="the inputs to run, by name, comma-separated (default: all)")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "Salvoracmd"))
    for name in ("fragments-4096.img", "fragments-512.img", "fat32.img", "fragments-progressive-4096.img",
                 "fragments-progressive-512.img"):
        image = os.path.join(args.data, name)
        if not os.path.exists(image) or (args.only and name not in args.only.split(",")):
            continue
        manifest = json.load(open(os.path.join(args.data, "manifest-%s.json" % name)))
        photos = {}
        for p in sorted(os.listdir(os.path.join(args.data, "photos"))):
            data = open(os.path.join(args.data, "photos", p), "rb").read()
            photos[hashlib.sha256(data).hexdigest()] = data
        first_clusters = {photos[m["sha256"]][:4096]: m["sha256"] for m in manifest if m["sha256"] in photos}
        cluster = "512" if "512" in name else "4096"
        rows = [
            ("Any", [program, "-q"]),
            ("complete-only", [program, "-q", "-c"]),
            ("-F --cluster " + cluster, [program, "-q", "-F", "--cluster", cluster]),
            ("-F (cluster found)", [program, "-q", "-F"]),
            ("-F -c", [program, "-q", "-F", "-c", "--cluster", cluster]),
        ]
        if not args.no_photorec and shutil.which("photorec"):
            rows.append(("photorec brute force", None))
        print("\n## %s (%d MB, %d photos)\n" % (name, os.path.getsize(image) // 10**6, len(manifest)))
        kinds = sorted({m["kind"] for m in manifest})
        print("| row | wall s | CPU s | " + " | ".join("%s exact/partial of n" % k for k in kinds) + " | wrong joins |")
        print("|" + "---|" * (4 + len(kinds)))
        for label, cmd in rows:
            with tempfile.TemporaryDirectory(dir=args.data) as tmp:
                if cmd is None:
                    wall, cpu = run(["photorec", "/d", os.path.join(tmp, "r"), "/cmd", image,
                                     "partition_none,options,paranoid_bf,fileopt,everything,disable,jpg,enable,search"],
                                    cwd=tmp)
                else:
                    wall, cpu = run(cmd + [image, os.path.join(tmp, "pic.jpg")])
                table, wrong = score(manifest, outputs(tmp), first_clusters)
            cells = ["%d/%d of %d" % (table[k][1], table[k][2], table[k][0]) for k in kinds]
            print("| %s | %.1f | %.1f | %s | %d |" % (label, wall, cpu, " | ".join(cells), wrong))


if __name__ == "__main__":
    main()
