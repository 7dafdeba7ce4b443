#!/usr/bin/env bash
# The README's demonstration, as root on Debian 12: installs what is missing,
# builds both programs into build/, and recovers the JPEGs buried in
# samples/sample.bin into build/demo-output/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Salvoracmd -j"$(nproc)"
# The demonstration needs only the console program: a desktop build that
# fails is reported (and makes the script fail) but does not stop it.
desktop_built=yes
cmake --build build --target Salvora -j"$(nproc)" || desktop_built=no

input=samples/sample.bin
out=build/demo-output
rm -rf "$out"
mkdir -p "$out"

echo
echo "Input: $input ($(stat -c %s "$input") bytes: text records, zeros and random bytes with JPEGs among them)"
echo "Running: build/Salvoracmd $input $out/recovered.jpg"
build/Salvoracmd "$input" "$out/recovered.jpg"

echo
echo "Files written to $out:"
for f in "$out"/*; do
    # A complete image ends with its end-of-image marker, FF D9.
    if [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' \n')" = "ffd9" ]; then
        state=complete
    else
        state="cut off"
    fi
    printf '  %-22s %6d bytes  %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$state"
done

if [ "$desktop_built" = no ]; then
    echo
    echo "The desktop program (build/Salvora) did not build: see the errors above." >&2
    exit 1
fi
