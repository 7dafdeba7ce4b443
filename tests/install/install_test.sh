#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR (prefix /usr, as the packages
# do) and into a plain prefix, and checks what an installation must hold:
# both programs and their lower-case links, the help book where the desktop
# program looks for it, the menu entry, icons, AppStream metadata and manual
# pages, each valid for the tool that reads it; the installed programs answer
# --version and the console program extracts an image.
#   install_test.sh <build folder> <source folder> <version> <with desktop 1|0>
set -uo pipefail
build=$1 source=$2 version=$3 desktop=$4
app_id=com.tarvelsoftware.Salvora
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (package $2, see scripts/packages.txt)" >&2; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need man man-db

if ! DESTDIR=$work/dest cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install with DESTDIR" >&2
  exit 1
fi
root=$work/dest/usr

# --- what lands where ------------------------------------------------------------
expected=(bin/Salvoracmd bin/salvoracmd share/man/man1/salvoracmd.1.gz share/man/man1/Salvoracmd.1.gz)
if ((desktop)); then
  expected+=(bin/Salvora bin/salvora share/man/man1/salvora.1.gz share/man/man1/Salvora.1.gz
    share/salvora/Salvora.htb share/salvora/README.md share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/salvora.svg)
fi
for file in "${expected[@]}"; do
  [ -e "$root/$file" ] || fail "$file is not installed (or is a dangling link)"
done
# The Debian copyright and changelog belong to the packages only.
[ ! -e "$root/share/doc" ] || fail "a plain install wrote share/doc"

if ((desktop)); then
  # The program looks for its book in ../share/salvora seen from bin/.
  [ -f "$root/bin/../share/salvora/Salvora.htb" ] || fail "help book not at ../share/salvora from bin/"
  cmp -s "$root/share/salvora/Salvora.htb" "$build/Salvora.htb" || fail "installed help book differs from the built one"
  for size in 16 32 48 128 256; do
    icon=$root/share/icons/hicolor/${size}x${size}/apps/salvora.png
    if [ ! -f "$icon" ]; then
      fail "no ${size}x${size} icon"
      continue
    fi
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
    [ "$w x $h" = "$size x $size" ] || fail "the ${size}x${size} icon is $w x $h"
  done
  grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/salvora.svg" || fail "the scalable icon is no SVG"

  out=$(desktop-file-validate "$root/share/applications/$app_id.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate complains: $out"
  out=$(appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
  grep -q "<release version=\"$version\"" "$root/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo's release is not version $version"
fi

# --- manual pages: clean for man, and every switch of the usage text ------------
# Names of the switches in a usage text: "  -j, --jpeg-type=<num>  <tab>text".
switch_names() {
  grep -E '^  -' | cut -f1 | sed -e 's/=<[a-z]*>//' -e 's/,/ /g' | tr -s ' ' '\n' | grep -E '^-'
}
check_page() { # page usage-text
  local page=$root/share/man/man1/$1.1.gz warnings name pattern
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $1(1): $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^EXIT STATUS" || fail "$1(1) has no EXIT STATUS"
  local names
  names=$(switch_names <<<"$2")
  [ -n "$names" ] || fail "no switches read from the usage text of $1"
  for name in $names; do
    # In the troff source a switch is written with \- for each hyphen and is
    # the tag of a .TP entry; "-h" must not be taken for "-h1".
    pattern=$(sed 's/-/\\\\-/g' <<<"$name")
    zcat "$page" | grep -A1 '^\.TP' | grep -qE -- "${pattern}([^a-z0-9\\\\]|$)" ||
      fail "$1(1) has no .TP entry for $name"
  done
}
check_page salvoracmd "$("$root/bin/Salvoracmd" -h 2>&1)"
if ((desktop)); then
  if command -v xvfb-run >/dev/null; then
    check_page salvora "$(timeout 60 xvfb-run -a "$root/bin/Salvora" -h 2>&1)"
  else
    echo "note: no xvfb-run, the desktop program's switches are not compared with salvora(1)" >&2
  fi
fi

# --- the installed programs --------------------------------------------------------
for program in Salvoracmd salvoracmd; do
  out=$("$root/bin/$program" --version 2>&1)
  [ "$out" = "Salvoracmd $version" ] || fail "$program --version said '$out'"
done
if ((desktop)); then
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/salvora" --version 2>&1)
  [ "$out" = "Salvora $version" ] || fail "salvora --version without a display said '$out'"
fi

# An image among other bytes comes out whole.
mkdir "$work/run"
{
  head -c 3000 /dev/zero
  cat "$source/tests/data/baseline.jpg"
  head -c 3000 /dev/zero
} >"$work/run/in.bin"
out=$(cd "$work/run" && "$root/bin/salvoracmd" -q in.bin found.jpg 2>&1)
status=$?
[ $status -eq 0 ] || fail "the installed console program exited $status: $out"
grep -q "Extracted 1 files." <<<"$out" || fail "unexpected summary: $out"
cmp -s "$work/run/found00001.jpg" "$source/tests/data/baseline.jpg" || fail "the extracted image differs from the one put in"

# --- a plain prefix, no DESTDIR ------------------------------------------------------
if cmake --install "$build" --prefix "$work/prefix" --component console >"$work/install.log" 2>&1; then
  out=$("$work/prefix/bin/salvoracmd" --version 2>&1)
  [ "$out" = "Salvoracmd $version" ] || fail "console program installed under a prefix said '$out'"
  [ ! -e "$work/prefix/bin/Salvora" ] || fail "the console component installed the desktop program"
else
  fail "cmake --install --prefix --component console: $(cat "$work/install.log")"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installation checks passed"
