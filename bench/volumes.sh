#!/usr/bin/env bash
# Free space against the whole disk, and the report's cost of saying where
# each image lay. Makes a disk image (DOS table, FAT and ext4 partitions made
# with mkfs.vfat/mkfs.ext4, filled to FILL % with files of random bytes by
# mtools/debugfs, photos kept, deleted, outside every partition and in an
# ext4 file's slack; tests/volumes/make_disk.py) under /work/bench-data/volumes/
# and times, best of ROUNDS, on the file after reading it once:
#   - the whole disk, and --unallocated (which should take about the free
#     fraction of the whole-disk time);
#   - --report, and --report on a copy whose partition table is zeroed (the
#     same bytes carved with no partition or file system known, so no
#     allocation map is built): the difference is the map and its lookups.
#   bash bench/volumes.sh build/Salvoracmd            # SCALE=64 FILL=80 ROUNDS=3
set -euo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${SCALE:-64}
fill=${FILL:-80}
rounds=${ROUNDS:-3}
data=/work/bench-data/volumes
mkdir -p "$data"
disk=$data/disk-$scale-$fill.img
bare=$data/bare-$scale-$fill.img
if [ ! -f "$disk" ]; then
  python3 "$root/tests/volumes/make_disk.py" "$disk" "$root/tests/data" --scale "$scale" --fill "$fill" >"$disk.placed"
  cp "$disk" "$bare"
  dd if=/dev/zero of="$bare" bs=512 count=1 conv=notrunc status=none
fi
cat "$disk" "$bare" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

best() {  # best wall time of ROUNDS runs of the command, in seconds
  local best=
  for _ in $(seq "$rounds"); do
    rm -rf "$out"/*
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(python3 -c "a=$end-$start; b='$best'; print(a if not b else min(a, float(b)))")
  done
  printf '%.3f' "$best"
}

"$program" --list-volumes "$disk"
size=$(stat -c %s "$disk")
whole=$(best "$program" -q "$disk" "$out/o.jpg")
free=$(best "$program" -q --unallocated "$disk" "$out/o.jpg")
"$program" -q --unallocated --report "$out/free.xml" "$disk" "$out/o.jpg" >/dev/null 2>&1
report=$(best "$program" -q -n --report "$out/r.xml" "$disk" "$out/o.jpg")
plain=$(best "$program" -q -n --report "$out/r.xml" "$bare" "$out/o.jpg")
python3 - "$size" "$whole" "$free" "$report" "$plain" <<'PY'
import sys
size, whole, free, report, plain = int(sys.argv[1]), *map(float, sys.argv[2:])
print(f"disk                         {size / 2**20:10.1f} MiB")
print(f"whole disk                   {whole:10.3f} s")
print(f"--unallocated                {free:10.3f} s   ({free / whole * 100:.0f} % of the whole disk)")
print(f"--report -n, no map          {plain:10.3f} s")
print(f"--report -n, with the map    {report:10.3f} s   ({(report / plain - 1) * 100:+.1f} %)")
PY
