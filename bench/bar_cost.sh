#!/usr/bin/env bash
# What the progress outputs cost, counted in instructions (callgrind), which
# the load of a shared machine does not move: Salvoracmd -q, --bar with
# standard output to a file (plain lines), --bar on a terminal (under
# script(1)) and the default dots, on noheaders.bin.
#
#   bench/bar_cost.sh [--data build/bench-data/64M]
#
# Needs the program built by bench/run.sh (build-bench/Salvoracmd) and the
# input it made; valgrind is installed when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=$root/build/bench-data/64M
while (($#)); do
  case $1 in
    --data) data=$2; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
prog=$root/build-bench/Salvoracmd
input=$data/noheaders.bin
[[ -x $prog && -f $input ]] || { echo "run bench/run.sh --size 64M --inputs noheaders first" >&2; exit 2; }
command -v valgrind >/dev/null || { apt-get update -qq && apt-get install -y -qq valgrind >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the instructions of one run: callgrind's "Collected" total.
count() {
  local log=$work/vg.txt
  rm -f "$work"/img*.jpg "$log"
  local run=(valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --log-file="$log" "$prog" "$@" "$input" "$work/img.jpg")
  if [[ ${terminal:-0} == 1 ]]; then
    script -qec "$(printf '%q ' "${run[@]}")" /dev/null >/dev/null
  else
    "${run[@]}" >"$work/stdout.txt"
  fi
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
}

quiet=$(count -q)
printf '| mode | instructions | over -q |\n|---|---:|---:|\n'
printf '| -q | %d | – |\n' "$quiet"
row() {
  local label=$1; shift
  local n
  n=$(count "$@")
  awk -v l="$label" -v n="$n" -v q="$quiet" 'BEGIN { printf "| %s | %d | %+.2f %% |\n", l, n, (n / q - 1) * 100 }'
}
row "--bar, standard output to a file" --bar
terminal=1 row "--bar on a terminal (script)" --bar
terminal=1 row "-q on a terminal (script)" -q
row "default dots, standard output to a file"
