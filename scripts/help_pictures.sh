#!/bin/bash
# The help book's pictures of the desktop program, taken under a virtual
# display from a real run: the main window (window.png), the results window
# (results.png), its Filter dialog (filter.png) and the preview (preview.png),
# written into gui/help/. The run happens in a /home/user of its own (a
# memory file system over /home in a mount namespace of this script only),
# so the pictures show no path of the machine they were taken on.
#
#   scripts/help_pictures.sh [PROGRAM]
#
# PROGRAM defaults to build/Salvora. Needs root (for the mount), xvfb-run,
# xdotool and ImageMagick (convert, import). Look at every picture after.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${SALVORA_HELP_PICTURES_INSIDE:-}" != 1 ]; then
  SALVORA_HELP_PICTURES_INSIDE=1 exec unshare -m --propagation private "$0" "$@"
fi
program=$(realpath "${1:-$root/build/Salvora}")
help=$root/gui/help
fixture=$root/tests/data/exif_camera.jpg

mount -t tmpfs tmpfs /home
user=/home/user
mkdir -p "$user/.config" "$user/Pictures/recovered" "$user/scratch"

# A memory card's image: five photographs, a copy of the first, the first
# half of another one (cut off), a small photo with a camera and a date,
# with filler between them.
cd "$user/scratch"
for i in 1 2 3 4 5 6; do
  convert -seed "$i" -size 1600x1200 plasma:fractal -quality 90 "photo$i.jpg"
done
head -c "$(($(stat -c %s photo6.jpg) / 4))" photo6.jpg >cut.jpg
{
  for part in photo1.jpg photo2.jpg photo3.jpg photo1.jpg photo4.jpg photo5.jpg cut.jpg "$fixture"; do
    head -c 4096 /dev/zero
    cat "$part"
  done
  head -c 4096 /dev/zero
} >"$user/card.img"
cd "$user"
rm -rf "$user/scratch"

export program help user
HOME=$user xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -eu
  # A window not found stops here: import without a window would wait for a click.
  found() { [ -n "$1" ] || { echo "no window: $2" >&2; exit 1; }; }
  "$program" "$user/card.img" "$user/Pictures/recovered/card.jpg" >/dev/null 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  main=$(xdotool search --sync --onlyvisible --name "^Salvora\$" | head -1)
  sleep 1
  import -window "$main" "$help/window.png"
  xdotool windowfocus --sync "$main" key alt+e
  box=$(timeout 120 xdotool search --sync --onlyvisible --name "Information\$" | head -1)
  found "$box" "end of the run"
  sleep 1
  xdotool windowfocus --sync "$box" key Return
  results=$(timeout 60 xdotool search --sync --onlyvisible --name "Recovered images" | head -1)
  found "$results" "results"
  sleep 4  # the thumbnails
  import -window "$results" "$help/results.png"

  xdotool windowfocus --sync "$results" key alt+i
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "Filter the results" | head -1)
  found "$dialog" "filter dialog"
  sleep 1
  xdotool windowfocus --sync "$dialog" type "100 KiB"
  xdotool key Tab Tab Tab Tab
  xdotool type "2024-01-01"
  sleep 1
  import -window "$dialog" "$help/filter.png"
  xdotool key Escape
  sleep 1

  xdotool windowfocus --sync "$results" key Home Right Return
  preview=$(timeout 20 xdotool search --sync --onlyvisible --name " - Preview\$" | head -1)
  found "$preview" "preview"
  sleep 3
  import -window "$preview" "$help/preview.png"
'
echo "Pictures written to $help: window.png results.png filter.png preview.png"
