#!/usr/bin/env bash
# Salvora's benchmark: installs what it needs, builds the program, makes the
# inputs (once; they are kept under the data folder) and prints one table.
#
#   bench/run.sh [--size 1G] [--runs 3] [--data build/bench-data/SIZE]
#                [--inputs noheaders,mixed,pages] [--peers foremost,recoverjpeg,photorec]
#                [--no-sparse] [--driver] [--e01]
#
# --size 8M gives a smoke run of a few seconds. The measured program is
# Salvoracmd -q when the build has the real console program, otherwise the
# benchmark's own driver (the same engine run with hooks that do nothing);
# --driver forces the driver. --e01 also makes an Expert Witness file of
# mixed.bin (ewfacquire, fast compression) and times Salvora over it next to
# the raw runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
size=1G runs=3 data= inputs=noheaders,mixed,pages
peers=foremost,recoverjpeg,photorec sparse=1 driver=0 e01=0
while (($#)); do
  case $1 in
    --size) size=$2; shift ;;
    --runs) runs=$2; shift ;;
    --data) data=$2; shift ;;
    --inputs) inputs=$2; shift ;;
    --peers) peers=$2; shift ;;
    --no-sparse) sparse=0 ;;
    --driver) driver=1 ;;
    --e01) e01=1 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

# Each size keeps its own inputs, so a smoke run leaves the full ones alone.
data=${data:-$root/build/bench-data/$size}

# Tools: the peers, GNU time for peak RSS, and what the generator calls.
need=(foremost recoverjpeg testdisk time libjpeg-turbo-progs libimage-exiftool-perl python3 cmake g++ libwxgtk3.2-dev
      libewf-dev ewf-tools)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=$root/build-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSALVORA_BUILD_GUI=OFF \
  -DSALVORA_BUILD_TESTS=OFF -DSALVORA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_driver Salvoracmd -j2 >/dev/null

# The console program is measured when this build has a working one (its
# usage text lists -q); otherwise the driver stands in.
prog=$build/bench_driver dots=()
if ((!driver)) && "$build/Salvoracmd" -h 2>&1 | grep -q quiet; then
  prog=$build/Salvoracmd dots=(--dots)
  if "$build/Salvoracmd" -h 2>&1 | grep -q -- --bar; then dots+=(--bar); fi
fi
echo "Measuring $prog" >&2

mkdir -p "$data"
python3 "$here/gen_inputs.py" --out "$data" --pictures "$(dirname "$data")" --size "$size" --only "$inputs"

e01_arg=()
if ((e01)) && [[ ,$inputs, == *,mixed,* ]]; then
  # Made once per size; a newer mixed.bin makes it again.
  e01_file=$data/e01/mixed.E01
  if [[ ! -f $e01_file || $data/mixed.bin -nt $e01_file ]]; then
    rm -rf "$data/e01" && mkdir -p "$data/e01"
    echo "Making $e01_file (ewfacquire, fast compression)" >&2
    ewfacquire -u -q -c fast -f encase6 -t "$data/e01/mixed" "$data/mixed.bin" >/dev/null
  fi
  e01_arg=(--e01 "$e01_file")
fi

sparse_arg=()
if ((sparse)) && [[ ,$inputs, == *,mixed,* ]]; then sparse_arg=(--sparse); fi
python3 "$here/run.py" --data "$data" --prog "$prog" --runs "$runs" --inputs "$inputs" \
  --peers "$peers" "${dots[@]}" "${sparse_arg[@]}" "${e01_arg[@]}" --out "$data/results-$(date +%Y%m%d-%H%M).md"
