#!/bin/bash
# Threads, parts and merges side by side: the scaling table (threads 1 and 2,
# and more where the machine has them, plain and taking files whole), the
# report's cost with threads, an evidence file (E01) against its raw image,
# and the merge's cost per 10,000 outputs. Every row is the median wall time
# of ROUNDS runs, the input read once before so it is in the page cache.
# Nothing here is a test.
#
#   bench/scale.sh [PROGRAM [INPUT [ROUNDS]]]
#
# PROGRAM defaults to build/Salvoracmd, INPUT to /work/bench-data/1G/mixed.bin
# (made by gen_inputs.py; any size works), ROUNDS to 3. A noheaders.bin
# beside INPUT (gen_inputs.py --only noheaders) adds the rows of an input
# with no header at all, where the search alone is the work. The E01 rows need
# ewfacquire (ewf-tools), or E01=FILE naming an evidence file of INPUT made
# before (e.g. E01=/work/bench-data/e01/m.E01). Scratch files go to a
# temporary folder, removed at the end.
set -euo pipefail

program=$(realpath "${1:-build/Salvoracmd}")
input=$(realpath "${2:-/work/bench-data/1G/mixed.bin}")
rounds=${3:-3}
data=$(dirname "$0")/../tests/data
data=$(realpath "$data")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall seconds of a command run ROUNDS times in a fresh output folder.
median() {
  local times=() t0 t1
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/out" && mkdir "$work/out"
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p"
}

row() { # label seconds [base-label base-seconds]
  if [ $# -ge 4 ]; then
    printf '| %-44s | %7.2f | %5.2f × %s |\n' "$1" "$2" "$(echo "$2 / $4" | bc -l)" "$3"
  else
    printf '| %-44s | %7.2f | |\n' "$1" "$2"
  fi
}

cat "$input" >/dev/null
cores=$(nproc)
echo "input: $input ($(stat -c %s "$input") bytes), $cores cores, $rounds rounds, median wall seconds"
echo
echo "| run | seconds | ratio |"
echo "|---|---|---|"
any=$(median "$program" -q "$input" "$work/out/p.jpg")
row "Any -t 1" "$any"
threadCounts=(2)
((cores > 2)) && threadCounts+=("$cores")
for t in "${threadCounts[@]}"; do
  row "Any -t $t" "$(median "$program" -q -t "$t" "$input" "$work/out/p.jpg")" "Any -t 1" "$any"
done
noheaders=$(dirname "$input")/noheaders.bin
if [ -f "$noheaders" ]; then
  cat "$noheaders" >/dev/null
  nh1=$(median "$program" -q "$noheaders" "$work/out/p.jpg")
  row "noheaders Any -t 1" "$nh1" "Any -t 1" "$any"
  for t in "${threadCounts[@]}"; do
    row "noheaders Any -t $t" "$(median "$program" -q -t "$t" "$noheaders" "$work/out/p.jpg")" \
      "noheaders Any -t 1" "$nh1"
  done
fi
c1=$(median "$program" -q -c "$input" "$work/out/p.jpg")
row "-c -t 1" "$c1" "Any -t 1" "$any"
for t in "${threadCounts[@]}"; do
  row "-c -t $t" "$(median "$program" -q -c -t "$t" "$input" "$work/out/p.jpg")" "-c -t 1" "$c1"
done
wf1=$(median "$program" -q -W "$input" "$work/out/p.jpg")
row "Any --whole-files -t 1" "$wf1" "Any -t 1" "$any"
for t in "${threadCounts[@]}"; do
  row "Any --whole-files -t $t" "$(median "$program" -q -W -t "$t" "$input" "$work/out/p.jpg")" \
    "Any --whole-files -t 1" "$wf1"
done
row "Any --report -t 1" "$(median "$program" -q -R "$work/out/r.xml" "$input" "$work/out/p.jpg")" "Any -t 1" "$any"
for t in "${threadCounts[@]}"; do
  row "Any --report -t $t" "$(median "$program" -q -t "$t" -R "$work/out/r.xml" "$input" "$work/out/p.jpg")" \
    "Any -t 1" "$any"
  row "Any --report --hash sha256 -t $t" \
    "$(median "$program" -q -t "$t" --hash sha256 -R "$work/out/r.xml" "$input" "$work/out/p.jpg")" "Any -t 1" "$any"
done

# An evidence file of the same input: on one thread, on threads (a library
# handle each), and as two parts carved at once by two processes, each with
# its own library handle, merge included.
e01=${E01:-}
if [ -z "$e01" ] && command -v ewfacquire >/dev/null; then
  ewfacquire -q -u -t "$work/e01" -c fast -S 4G "$input" >/dev/null 2>&1
  e01=$work/e01.E01
fi
if [ -n "$e01" ]; then
  half=$(($(stat -c %s "$input") / 2))
  length=$(stat -c %s "$input")
  row "E01 Any -t 1" "$(median "$program" -q "$e01" "$work/out/p.jpg")" "Any -t 1" "$any"
  for t in "${threadCounts[@]}"; do
    row "E01 Any -t $t" "$(median "$program" -q -t "$t" "$e01" "$work/out/p.jpg")" "Any -t 1" "$any"
  done
  two_parts() {
    "$program" -q --part "0-$half" -R "$work/out/a.xml" "$e01" "$work/out/p.jpg" &
    "$program" -q --part "$half-$length" -R "$work/out/b.xml" "$e01" "$work/out/p.jpg"
    wait
    "$program" --merge "$work/out/p.jpg" "$work/out/a.xml" "$work/out/b.xml"
  }
  row "E01 two parts at once (a handle each) + merge" "$(median two_parts)" "Any -t 1" "$any"
fi

# The merge's cost: 10,000 small images in two parts, then the merge alone.
python3 - "$data/exif_camera.jpg" "$work/many.bin" <<'EOF'
import sys
image = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as f:
    for k in range(10000):
        f.write(image + bytes(100 + k % 7))
EOF
many=$work/many.bin
half=$(($(stat -c %s "$many") / 2))
merge_only() {
  "$program" -q --part "0-$half" -R "$work/out/a.xml" "$many" "$work/out/p.jpg"
  "$program" -q --part "$half-$(stat -c %s "$many")" -R "$work/out/b.xml" "$many" "$work/out/p.jpg"
  local t0 t1
  t0=$(date +%s.%N)
  "$program" --merge "$work/out/p.jpg" "$work/out/a.xml" "$work/out/b.xml"
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc >"$work/merge-seconds"
}
times=()
for ((r = 0; r < rounds; r++)); do
  rm -rf "$work/out" && mkdir "$work/out"
  merge_only >/dev/null
  times+=("$(cat "$work/merge-seconds")")
done
row "merge, seconds per 10,000 outputs" "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")"
