#!/bin/bash
# Memory of the desktop program with a run's results open: an input of COUNT
# small photos (each a copy of tests/data/exif_camera.jpg with a comment of
# its own, so no two are the same) is extracted in the real window under a
# virtual display, then the results window is scrolled to the end and back.
# Prints the resident memory (VmRSS) after the run, after scrolling, and the
# peak (VmHWM), in MiB. Nothing here is a test.
#
#   bench/results_memory.sh [PROGRAM [COUNT [SCREENSHOT]]]
#
# PROGRAM defaults to build/Salvora, COUNT to 100000. SCREENSHOT, when given,
# is where a picture of the screen at the end goes. Needs xvfb-run, xdotool
# and (for the picture) ImageMagick's import. Scratch files (about 70 MB
# input and as much output for 100,000) go to a temporary folder, removed at
# the end.
set -euo pipefail

program=$(realpath "${1:-build/Salvora}")
count=${2:-100000}
shot=${3:-}
[ -n "$shot" ] && shot=$(realpath "$shot")
photo=$(realpath "$(dirname "$0")/../tests/data/exif_camera.jpg")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/home/.config"

python3 - "$count" "$photo" "$work/many.bin" <<'PY'
import struct, sys
count, photo, out = int(sys.argv[1]), open(sys.argv[2], "rb").read(), sys.argv[3]
with open(out, "wb") as f:
    for i in range(count):
        note = b"photo %d" % i
        f.write(photo[:2] + b"\xff\xfe" + struct.pack(">H", len(note) + 2) + note + photo[2:])
        f.write(b"\0" * (i % 7))
PY

export program work count shot
HOME="$work/home" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  rss() { awk -v k="$1:" "\$1 == k { printf \"%.0f\", \$2 / 1024 }" /proc/$pid/status; }
  cd "$work"
  "$program" "$work/many.bin" "$work/out/pic.jpg" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  main=$(xdotool search --sync --onlyvisible --name "^Salvora" | head -1)
  xdotool windowfocus --sync "$main" key alt+e
  # The end of the run is said in a box first; the results open when it is closed.
  box=$(timeout 3600 xdotool search --sync --onlyvisible --name "Information\$" | head -1)
  xdotool windowfocus --sync "$box" key Return
  results=$(timeout 60 xdotool search --sync --onlyvisible --name "Recovered images" | head -1)
  files=$(ls "$work/out" | wc -l)
  sleep 5
  after_run=$(rss VmRSS)
  xdotool windowfocus --sync "$results"
  xdotool key --delay 300 End
  sleep 3
  for i in $(seq 20); do xdotool key --delay 100 Page_Up; done
  sleep 3
  scrolled=$(rss VmRSS)
  peak=$(rss VmHWM)
  [ -n "$shot" ] && import -window root "$shot"
  echo "images: $count, files written: $files"
  echo "VmRSS after the run, results open: $after_run MiB"
  echo "VmRSS after scrolling to the end and back: $scrolled MiB"
  echo "VmHWM (peak): $peak MiB"
  kill "$pid"; wait "$pid" 2>/dev/null || true
'
