#!/usr/bin/env bash
# Makes sample.bin, the demonstration input: the JPEG fixtures of tests/data
# buried among other bytes (text records, zeros, random bytes), the way they
# might lie in a disk image or a database file. The file is kept in the
# repository; run this again only to change it. Needs python3.
set -euo pipefail
cd "$(dirname "$0")"
python3 - ../tests/data sample.bin <<'PY'
import random, sys
data, out = sys.argv[1], sys.argv[2]
rng = random.Random(2026)

def jpeg(name):
    return open(f"{data}/{name}.jpg", "rb").read()

def noise(n):
    # Random bytes with no JPEG header in them, not even across their ends.
    b = bytearray(rng.randrange(256) for _ in range(n))
    for i in range(n - 1):
        if b[i] == 0xFF and b[i + 1] == 0xD8:
            b[i + 1] = 0
    if b and b[-1] == 0xFF:
        b[-1] = 0
    return bytes(b)

def records(n):
    text = b"".join(b"record %05d|customer %03d|paid|2026-03-%02d\n" % (i, i * 7 % 997, i % 28 + 1)
                    for i in range(1000))
    return text[:n]

parts = [
    records(3000),
    noise(1111), jpeg("baseline"),              # JFIF, at an odd offset
    bytes(4096 - 1111 % 4096),
    jpeg("exif_thumbnail"),                     # EXIF, with a JPEG thumbnail inside
    noise(2500), jpeg("progressive"),           # progressive JFIF
    records(1800), jpeg("restart_stuffed"),     # restart markers and stuffed bytes
    noise(3000),
    jpeg("restart")[:900],                      # cut off by the end of the file
]
open(out, "wb").write(b"".join(parts))
PY
ls -l sample.bin
