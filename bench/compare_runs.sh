#!/usr/bin/env bash
# Runs two builds of the console program over the same inputs with a table of
# switch sets and compares what they did byte for byte: every output file,
# the console text, the exit status and the report (its times, durations and
# build facts masked). For changes that must not change behaviour.
#   bash bench/compare_runs.sh OLD/Salvoracmd NEW/Salvoracmd [work folder]
set -euo pipefail
old=$(realpath "$1"); new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=${3:-$(mktemp -d)}
mkdir -p "$work/in"
data=$root/tests/data

# Inputs: the demo sample; the sample as 512-byte segments with a 16-byte gap
# between them; a database of pictures with some rows deleted; an evidence
# file of the sample (when ewfacquire is there).
cp "$root/samples/sample.bin" "$work/in/plain.bin"
python3 - "$work/in/plain.bin" "$work/in/segmented.bin" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
out = bytearray()
for i in range(0, len(data), 496):
    out += data[i:i + 496] + bytes(16)
open(sys.argv[2], 'wb').write(out)
PY
rm -f "$work/in/pictures.db"
python3 - "$work/in/pictures.db" "$data" <<'PY'
import sqlite3, sys, pathlib
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA page_size=1024")
db.execute("CREATE TABLE p (id INTEGER PRIMARY KEY, b BLOB)")
pics = sorted(pathlib.Path(sys.argv[2]).glob("*.jpg"))
for n, pic in enumerate(pics * 3):
    db.execute("INSERT INTO p (b) VALUES (?)", (pic.read_bytes(),))
db.commit()
db.execute("DELETE FROM p WHERE id % 3 = 0")
db.commit()
PY
inputs="plain.bin segmented.bin pictures.db"
if command -v ewfacquire >/dev/null; then
  rm -f "$work/in/evidence.E01"
  # Whole sectors: the set leaves out the bytes of a last partial one.
  cp "$work/in/plain.bin" "$work/in/sectors.bin"
  truncate -s $(( ($(stat -c %s "$work/in/plain.bin") + 511) / 512 * 512 )) "$work/in/sectors.bin"
  ewfacquire -q -u -t "$work/in/evidence" -c none -S 1MiB -f encase6 "$work/in/sectors.bin" >/dev/null 2>&1 &&
    inputs="$inputs evidence.E01"
fi

switches=(
  ""
  "-R REPORT"
  "-c -R REPORT"
  "-d -J -e apart -m 2K -R REPORT"
  "-n -R REPORT -j 2"
  "-h2 -c"
)
mask() {  # what differs between any two runs of the same build: times, durations, versions
  sed -E -e 's/(time|start_time|end_time|date)="[^"]*"/\1="*"/g' \
         -e 's#<(start_time|end_time|start_date|clocktime|cputime|usertime|systemtime|utime|stime|maxrss|minflt|majflt|nswap|inblock|oublock|command_line|uname|host|compiler|library[^>]*|build_environment|execution_environment|version)>[^<]*#<\1>*#g' \
         -e 's/(pid|uid|username|version|sha256|md5)=("[^"]*")/\1=\2/g' "$1"
}
failed=0
for input in $inputs; do
  for set in "${switches[@]}"; do
    case $input in
      segmented.bin) extra="-s -b 512 -g 16" ;;
      pictures.db) extra="-D" ;;
      *) extra="" ;;
    esac
    for side in old new; do
      bin=${!side}
      out=$work/$side/${input%%.*}-$(echo "$set" | tr -c 'a-zA-Z0-9' _)
      rm -rf "$out"; mkdir -p "$out"
      args=${set//REPORT/$out/report.xml}
      set +e
      (cd "$out" && "$bin" -q $extra $args "$work/in/$input" "$out/pic.jpg" >"$out/console.txt" 2>&1)
      echo "exit $?" >>"$out/console.txt"
      set -e
      sed -i "s#$work/$side/#WORK/#g" "$out/console.txt"
      if [ -f "$out/report.xml" ]; then mask "$out/report.xml" | sed "s#$work/$side/#WORK/#g" >"$out/report.masked"; rm "$out/report.xml"; fi
    done
    name=${input%%.*}-$(echo "$set" | tr -c 'a-zA-Z0-9' _)
    if diff -r "$work/old/$name" "$work/new/$name" >/dev/null; then
      echo "same       $input $extra $set ($(find "$work/new/$name" -name '*.jpg' | wc -l) images)"
    else
      echo "DIFFERENT  $input $extra $set"; diff -r "$work/old/$name" "$work/new/$name" | head -20 || true; failed=1
    fi
  done
done
exit $failed
