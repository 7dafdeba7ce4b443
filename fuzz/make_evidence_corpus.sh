#!/usr/bin/env bash
# Writes the seeds of salvora_fuzz_evidence into fuzz/corpus-evidence: small
# Expert Witness files made by ewfacquire from the test JPEGs, behind the
# three layout bytes FuzzEvidence.cpp reads. Run again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/corpus-evidence"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# 40 KiB of media: zeros, a JPEG at an odd offset, zeros (whole sectors).
media() {
  head -c 5001 /dev/zero >"$work/$1.raw"
  cat "$root/tests/data/$2" >>"$work/$1.raw"
  local size
  size=$(stat -c %s "$work/$1.raw")
  head -c $((40960 - size)) /dev/zero >>"$work/$1.raw"
}
# seed NAME LAYOUT CUT FILE: the layout bytes, then the file.
seed() {
  { printf "\\x$(printf %02x "$2")\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $(($3 >> 8)))"; cat "$4"; } >"$out/$1"
}

media baseline baseline.jpg
media exif exif_thumbnail.jpg
# 200 KiB of media, two JPEGs far apart: a run on two threads carves it in
# more than one chunk.
{ cat "$work/baseline.raw"; head -c 61440 /dev/zero; cat "$work/exif.raw"; head -c 102400 /dev/zero; } >"$work/wide.raw"
# 16-sector chunks: several chunks even in a small seed.
ewfacquire -u -q -b 16 -c fast -f encase6 -t "$work/baseline" "$work/baseline.raw" >/dev/null
ewfacquire -u -q -b 16 -c none -f encase5 -t "$work/exif" "$work/exif.raw" >/dev/null
ewfacquire -u -q -b 16 -c fast -f encase6 -t "$work/wide" "$work/wide.raw" >/dev/null

seed e01-compressed 0 0 "$work/baseline.E01"
seed e01-uncompressed 0 0 "$work/exif.E01"
seed e01-by-signature 3 0 "$work/baseline.E01"
seed e01-cut-in-two 1 3000 "$work/baseline.E01"
seed split-raw 2 20000 "$work/exif.raw"
seed e01-two-threads 4 0 "$work/wide.E01"
seed e01-two-threads-cut-in-two 5 3000 "$work/wide.E01"
printf 'EVF2\r\n\x81\x00\x01\x01\x00\x00\x00' >"$work/v2"
head -c 200 /dev/zero >>"$work/v2"
seed ex01-signature 0 0 "$work/v2"
ls -l "$out"
