#!/usr/bin/env bash
# Where Salvora's time goes, mode by mode: perf (sampled wall-clock view,
# kernel included: reading, writing, page faults) over the full inputs, and
# callgrind (exact instruction counts of user code) over a smaller copy.
#
#   bench/profile.sh [--data build/bench-data/1G] [--small build/bench-data/128M]
#                    [--out bench/profiles] [--modes "noheaders-any mixed-any ..."]
#
# Builds Salvoracmd with debug information and frame pointers in
# build-bench/prof (RelWithDebInfo: -O2 -g) and without inlining, so that
# every sample lands in the engine function that asked for the work (the
# bulk costs are in the C library and the kernel, which inlining does not
# change). The inputs must exist: run bench/run.sh (or gen_inputs.py) for
# both sizes first.
# No pipefail: the reports are cut with head, which ends its writer early.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=$root/build/bench-data/1G small=$root/build/bench-data/128M out=$here/profiles
modes="noheaders-any mixed-any mixed-jfif mixed-exif mixed-complete pages-segmented pages-reverse pages-complete"
while (($#)); do
  case $1 in
    --data) data=$2; shift ;;
    --small) small=$2; shift ;;
    --out) out=$2; shift ;;
    --modes) modes=$2; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

for p in linux-perf valgrind; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null; }
done

build=$root/build-bench/prof
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVORA_BUILD_GUI=OFF \
  -DSALVORA_BUILD_TESTS=OFF -DSALVORA_BUILD_BENCH=ON "-DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer -fno-inline" >/dev/null
cmake --build "$build" --target Salvoracmd -j2 >/dev/null
prog=$build/Salvoracmd

args_of() {  # mode -> input file name and switches
  local pages="-s -b 8192 -g 152"
  case $1 in
    noheaders-any) echo "noheaders.bin" ;;
    mixed-any) echo "mixed.bin" ;;
    mixed-jfif) echo "mixed.bin -j 1" ;;
    mixed-exif) echo "mixed.bin -j 2" ;;
    mixed-complete) echo "mixed.bin -c" ;;
    pages-segmented) echo "pages.bin $pages" ;;
    pages-reverse) echo "pages.bin $pages -r" ;;
    pages-complete) echo "pages.bin $pages -c" ;;
    *) echo "unknown mode $1" >&2; exit 2 ;;
  esac
}

mkdir -p "$out"
work=$(mktemp -d /work/bench-data/prof.XXXXXX)
trap 'rm -rf "$work"' EXIT
for mode in $modes; do
  read -r input switches <<<"$(args_of "$mode")"
  # shellcheck disable=SC2086  # switches are words
  {
    rm -rf "$work/o" && mkdir -p "$work/o"
    cat "$data/$input" >/dev/null
    perf record -q -F 1999 --call-graph dwarf,16384 -o "$work/perf.data" -- "$prog" -q $switches "$data/$input" "$work/o/i.jpg" >/dev/null 2>&1
    {
      echo "# perf, $mode: $input $switches ($(du -h --apparent-size "$data/$input" | cut -f1))"
      echo "## self time by function (top 25)"
      perf report -i "$work/perf.data" --no-children --sort symbol --stdio 2>/dev/null |
        grep -E '^ +[0-9]' | head -25
      echo "## by engine activity (innermost engine function on the stack)"
      perf script -i "$work/perf.data" -F ip,sym 2>/dev/null | python3 "$here/perf_breakdown.py"
      echo "## time including callees, by function (top 25)"
      perf report -i "$work/perf.data" --children --sort symbol --stdio -g none 2>/dev/null |
        grep -E '^ +[0-9]' | head -25
    } >"$out/$mode.perf.txt"

    rm -rf "$work/o" && mkdir -p "$work/o"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
      "$prog" -q $switches "$small/$input" "$work/o/i.jpg" >/dev/null 2>&1
    {
      echo "# callgrind, $mode: $input $switches ($(du -h --apparent-size "$small/$input" | cut -f1))"
      echo "## self instructions by function (top 30)"
      callgrind_annotate "$work/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ {print} /file:function/ {on=1; next} on && NF {print} on && !NF && n++ > 0 {exit}' | head -31
      echo "## inclusive instructions by function (top 30)"
      callgrind_annotate --inclusive=yes "$work/cg.out" 2>/dev/null | awk '/file:function/ {on=1; next} on && NF {print} on && !NF && n++ > 0 {exit}' | head -30
    } >"$out/$mode.callgrind.txt"
  }
  echo "profiled $mode" >&2
done
