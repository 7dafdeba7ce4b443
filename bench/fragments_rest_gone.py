#!/usr/bin/env python3
"""Progressive photos whose rest is gone: no join may be made.

For each progressive photo of bench/gen_fragments.py's set, a disk holds its
bytes up to a cluster boundary inside its last scan, then noise, then every
other progressive photo of the set whole, each on cluster boundaries. The
photo's rest is nowhere, so any join is a wrong one. Prints each photo's
record note, the wrong joins and the time.

    python3 bench/fragments_rest_gone.py --cluster 4096 [--build DIR]
"""
import argparse
import os
import random
import re
import subprocess
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="/work/bench-data/fragments")
    parser.add_argument("--build", default="build")
    parser.add_argument("--cluster", type=int, default=4096)
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "Salvoracmd"))
    cl = args.cluster
    folder = os.path.join(args.data, "photos")
    photos = [open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
              if n.startswith("progressive")]
    rng = random.Random(5)

    def pad(b):
        return b + rng.randbytes((-len(b)) % cl)

    wrong = 0
    spent = 0.0
    with tempfile.TemporaryDirectory() as tmp:
        disk_path = os.path.join(tmp, "disk.img")
        report = os.path.join(tmp, "run.xml")
        for i, photo in enumerate(photos):
            last = [m.start() for m in re.finditer(b"\xff\xda", photo)][-1]
            cut = ((last + len(photo)) // 2) // cl * cl
            disk = bytearray(rng.randbytes(4 * cl))
            header = len(disk)
            disk += pad(photo[:cut]) + rng.randbytes(3 * cl)
            for j, other in enumerate(photos):
                if j != i:
                    disk += pad(other) + rng.randbytes(cl)
            with open(disk_path, "wb") as f:
                f.write(disk)
            out = os.path.join(tmp, "out%d" % i)
            start = time.monotonic()
            subprocess.run([program, "-q", "-F", "--cluster", str(cl), "--report", report, disk_path, out],
                           capture_output=True, check=True)
            spent += time.monotonic() - start
            text = open(report).read()
            record = re.search(r'header_offset="%d".*?<salvora:fragments[^>]*>' % header, text, re.S)
            note = re.search(r'note="([^"]*)"', record.group(0)).group(1) if record else "(no record)"
            print("%2d %s" % (i, note))
            if note.startswith("rejoined from"):
                wrong += 1
    print("wrong joins: %d, %.1f s" % (wrong, spent))


if __name__ == "__main__":
    main()
