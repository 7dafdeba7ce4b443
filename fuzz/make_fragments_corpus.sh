#!/usr/bin/env bash
# Makes the seeds of salvora_fuzz_fragments in fuzz/corpus-fragments: small
# photos (baseline, progressive, with restart markers) made by cjpeg from a
# generated picture, stored whole and in pieces on 512-byte clusters with
# gaps of noise, text and zeros between them, the second piece before the
# first in one. Each seed's first byte picks the cluster size (0: 512).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/corpus-fragments"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/picture.ppm" <<'PY'
import math, sys
w, h = 320, 240
rows = bytearray()
for y in range(h):
    for x in range(w):
        v = int(128 + 60 * math.sin(x / 9.0) * math.cos(y / 7.0))
        rows += bytes((v, (x * 2) & 255, (y * 2 + x) & 255))
open(sys.argv[1], "wb").write(b"P6 %d %d 255\n" % (w, h) + rows)
PY
cjpeg -quality 90 "$tmp/picture.ppm" > "$tmp/baseline.jpg"
cjpeg -quality 90 -progressive "$tmp/picture.ppm" > "$tmp/progressive.jpg"
cjpeg -quality 90 -restart 1 "$tmp/picture.ppm" > "$tmp/restarts.jpg"
mkdir -p "$out"
python3 - "$tmp" "$out" <<'PY'
import os, random, sys
tmp, out = sys.argv[1], sys.argv[2]
cl = 512
rng = random.Random(23)
text = b"Minutes of the meeting: the roof, the budget, the summer fair. " * 40
def pad(b):
    return b + rng.randbytes(-len(b) % cl)
def seed(name, parts):
    open(os.path.join(out, name), "wb").write(b"\x00" + b"".join(parts))
for kind in ("baseline", "progressive", "restarts"):
    photo = open(os.path.join(tmp, kind + ".jpg"), "rb").read()
    n = (len(photo) + cl - 1) // cl
    a, b = n // 3, 2 * n // 3
    seed(kind + "-whole", [rng.randbytes(cl), pad(photo), rng.randbytes(cl)])
    seed(kind + "-two-pieces", [pad(photo[:a * cl]), text[:2 * cl], pad(photo[a * cl:])])
    seed(kind + "-three-pieces", [pad(photo[:a * cl]), rng.randbytes(cl), pad(photo[b * cl:]),
                                  bytes(cl), pad(photo[a * cl:b * cl]), rng.randbytes(cl)])
    seed(kind + "-second-first", [pad(photo[a * cl:]), rng.randbytes(2 * cl), pad(photo[:a * cl])])
PY
ls "$out"
