#!/usr/bin/env bash
# Makes the seeds of the resume reader's fuzz target (fuzz/corpus-resume):
# reports of real runs, made to fit the target's fixed input (1 MiB of
# zeros) by taking that input's size and fingerprint, and left as a run that
# was interrupted at the input's end. One without images, one with the
# fixtures' records, one with the records rewritten by another tool's hand
# (indented, attributes in another order).
#   bash fuzz/make_resume_corpus.sh build/Salvoracmd
set -euo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/fuzz/corpus-resume
seed=/tmp/salvora-resume-seed   # the target's settings name this folder
rm -rf "$seed"; mkdir -p "$seed" "$out"

head -c 1048576 /dev/zero >"$seed/input.bin"
"$program" -q -R "$seed/zeros.xml" "$seed/input.bin" "$seed/out.jpg" >/dev/null
python3 - "$seed/images.bin" "$root/tests/data" <<'PY'
import pathlib, sys
data = bytearray(1048576)
at = 4096
for pic in sorted(pathlib.Path(sys.argv[2]).glob("*.jpg")):
    b = pic.read_bytes()
    data[at:at + len(b)] = b
    at += (len(b) + 8191) // 4096 * 4096
open(sys.argv[1], "wb").write(data)
PY
"$program" -q -R "$seed/images.xml" "$seed/images.bin" "$seed/out.jpg" >/dev/null
rm -f "$seed"/out*.jpg

python3 - "$seed" "$out" <<'PY'
import re, sys
seed, out = sys.argv[1], sys.argv[2]
zeros = open(seed + "/zeros.xml").read()
source = re.search(r'<salvora:source [^>]*/>', zeros).group(0)
def interrupted(text):
    text = re.sub(r'<salvora:source [^>]*/>', source, text)
    text = text.replace("/images.bin", "/input.bin")
    return re.sub(r'status="ended"', 'status="interrupted"', text)
open(out + "/zeros.xml", "w").write(interrupted(zeros))
images = interrupted(open(seed + "/images.xml").read())
open(out + "/images.xml", "w").write(images)
# Another tool's hand: every element on a line of its own, deeper, and the
# attributes of each own element in reverse order.
def reorder(m):
    attrs = re.findall(r'(\w+="[^"]*")', m.group(2))
    return "<" + m.group(1) + " " + " ".join(reversed(attrs)) + m.group(3)
rewritten = re.sub(r'<(salvora:\w+) ([^>]*?)(/?>)', reorder, images).replace("\n  <", "\n    <")
open(out + "/rewritten.xml", "w").write(rewritten)
PY
rm -rf "$seed"
ls -l "$out"
