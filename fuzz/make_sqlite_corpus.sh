#!/usr/bin/env bash
# Writes the seeds of salvora_fuzz_sqlite into fuzz/corpus-sqlite: small
# databases of 512-byte pages made by the sqlite3 program from the test
# JPEGs (live rows, a deleted row, a freelist), behind the settings byte
# FuzzSqlite.cpp reads. Run again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/corpus-sqlite"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
data="$root/tests/data"

# seed NAME SETTINGS SQL...: the settings byte, then the database.
seed() {
  local name=$1 settings=$2
  shift 2
  sqlite3 "$work/$name.db" "$@" >/dev/null
  { printf "\\x$(printf %02x "$settings")"; cat "$work/$name.db"; } >"$out/$name"
}

cp "$data/baseline.jpg" "$data/exif_camera.jpg" "$data/progressive.jpg" "$work/"
cd "$work"
seed live 0 "PRAGMA page_size=512;" "CREATE TABLE p(id INTEGER PRIMARY KEY, n TEXT, d BLOB);" \
  "INSERT INTO p(n, d) VALUES ('a', readfile('baseline.jpg')), ('b', readfile('exif_camera.jpg'));"
seed deleted 0 "PRAGMA page_size=512;" "PRAGMA secure_delete=OFF;" \
  "CREATE TABLE p(id INTEGER PRIMARY KEY, n TEXT, d BLOB);" \
  "INSERT INTO p(n, d) VALUES ('a', readfile('baseline.jpg')), ('b', readfile('exif_camera.jpg')), ('c', readfile('progressive.jpg'));" \
  "DELETE FROM p WHERE id = 2;"
seed complete-only 4 "PRAGMA page_size=1024;" "PRAGMA secure_delete=OFF;" \
  "CREATE TABLE p(id INTEGER PRIMARY KEY, d BLOB, e BLOB);" \
  "INSERT INTO p(d, e) VALUES (readfile('progressive.jpg'), readfile('baseline.jpg'));" \
  "INSERT INTO p(d, e) VALUES (readfile('exif_camera.jpg'), NULL);" "DELETE FROM p WHERE id = 1;" \
  "INSERT INTO p(d, e) VALUES (readfile('baseline.jpg'), readfile('baseline.jpg'));"
