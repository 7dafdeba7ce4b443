#!/usr/bin/env bash
# Makes the small real JPEGs the tests embed in their containers. The files
# are kept in the repository; run this again only to change them.
# Needs: python3, cjpeg (libjpeg-turbo-progs), exiftool (libimage-exiftool-perl).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A noisy picture from a fixed seed, as a binary PPM.
noise() {  # noise SEED WIDTH HEIGHT OUT
  python3 - "$@" <<'PY'
import random, sys
seed, w, h, out = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
r = random.Random(seed)
px = bytearray()
for y in range(h):
    for x in range(w):
        base = (x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + y) * 127 // max(w + h - 2, 1))
        px += bytes(max(0, min(255, c + r.randint(-60, 60))) for c in base)
open(out, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(px))
PY
}

noise 1 48 32 "$tmp/a.ppm"
noise 2 40 30 "$tmp/b.ppm"
noise 3 16 12 "$tmp/t.ppm"

cjpeg -quality 85 "$tmp/a.ppm" > baseline.jpg                         # JFIF, baseline
cjpeg -quality 80 -progressive "$tmp/b.ppm" > progressive.jpg          # JFIF, progressive
cjpeg -quality 90 -restart 1 "$tmp/a.ppm" > restart.jpg                # JFIF, restart markers
cjpeg -quality 70 "$tmp/t.ppm" > "$tmp/thumb.jpg"

# EXIF image carrying a JPEG thumbnail: APP1 right after the start of image.
cjpeg -quality 85 "$tmp/b.ppm" > "$tmp/e.jpg"
exiftool -q -overwrite_original -JFIF:all= "$tmp/e.jpg"
exiftool -q -overwrite_original -Make=Salvora -Model=Fixture "-ThumbnailImage<=$tmp/thumb.jpg" "$tmp/e.jpg"
cp "$tmp/e.jpg" exif_thumbnail.jpg

# A grey EXIF image in Intel byte order (the one above is Motorola) with the
# camera's make and model in IFD0 and the date the picture was taken in the
# Exif sub-IFD.
cjpeg -quality 85 -grayscale "$tmp/t.ppm" > "$tmp/c.jpg"
exiftool -q -overwrite_original -JFIF:all= -ExifByteOrder=II "-Make=Salvora Optics" "-Model=SV-1 Fixture" \
  "-DateTimeOriginal=2024:02:29 23:59:58" "$tmp/c.jpg"
cp "$tmp/c.jpg" exif_camera.jpg

# A restart interval that starts with a stuffed FF 00: small noisy pictures
# saved progressive with a restart every row. Take the first seed that has
# one right after a restart marker.
python3 - "$tmp" <<'PY'
import subprocess, sys, os, random
tmp = sys.argv[1]
for seed in range(100, 400):
    ppm = os.path.join(tmp, "r.ppm")
    r = random.Random(seed)
    w, h = 160, 120
    px = bytes(r.randrange(256) for _ in range(w * h * 3))
    open(ppm, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + px)
    data = subprocess.run(["cjpeg", "-quality", "75", "-progressive", "-restart", "1", ppm],
                          check=True, capture_output=True).stdout
    if any(bytes([0xFF, m, 0xFF, 0x00]) in data for m in range(0xD0, 0xD8)):
        open("restart_stuffed.jpg", "wb").write(data)
        print("restart_stuffed.jpg from seed", seed, len(data), "bytes")
        break
else:
    sys.exit("no picture with a stuffed byte after a restart marker")
PY
ls -l *.jpg
