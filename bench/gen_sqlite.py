#!/usr/bin/env python3
"""Makes the database input of the benchmark: an SQLite database of
pictures, as a phone or a photo program keeps them, with rows deleted and
inserted again so most pictures' overflow chains lie out of file order.

    gen_sqlite.py --out /work/bench-data/1G [--size BYTES] [--page-size 4096]

Writes sqlite.bin (the database) and manifest-sqlite.tsv: one line per
picture inserted, with its SHA-256, whether its row is live at the end
(intact = 1: database mode must give it back byte-exact), its fourth header
byte and its layout (live or deleted). Pictures are made by cjpeg from noise
of a fixed seed (20240611); each row's picture carries a comment segment
with its row number, so no two rows hold the same bytes.
"""
import argparse
import hashlib
import os
import random
import sqlite3
import subprocess
import tempfile

SEED = 20240611


def base_pictures(count):
    """Noise pictures of about 20 KB to 600 KB, made once per call."""
    r = random.Random(SEED)
    pictures = []
    with tempfile.TemporaryDirectory() as folder:
        for i in range(count):
            width, height = r.choice([(120, 90), (320, 240), (480, 360), (640, 480)])
            ppm = os.path.join(folder, "p.ppm")
            pixels = r.randbytes(width * height * 3)
            with open(ppm, "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
            quality = r.choice([75, 85, 95])
            switches = ["-progressive"] if i % 4 == 3 else []
            pictures.append(subprocess.run(["cjpeg", "-quality", str(quality), *switches, ppm],
                                           check=True, capture_output=True).stdout)
    return pictures


def numbered(picture, number):
    """The picture with a comment segment naming its row right after SOI."""
    text = b"row %d" % number
    return picture[:2] + b"\xff\xfe" + (len(text) + 2).to_bytes(2, "big") + text + picture[2:]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--size", type=int, default=1 << 30, help="about this many bytes of pictures")
    ap.add_argument("--page-size", type=int, default=4096)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "sqlite.bin")
    if os.path.exists(path):
        os.unlink(path)
    pictures = base_pictures(24)
    r = random.Random(SEED + 1)
    con = sqlite3.connect(path)
    con.execute(f"PRAGMA page_size={args.page_size}")
    con.execute("PRAGMA secure_delete=OFF")
    con.execute("PRAGMA journal_mode=OFF")
    con.execute("PRAGMA synchronous=OFF")
    con.execute("CREATE TABLE photos(id INTEGER PRIMARY KEY, name TEXT, taken TEXT, data BLOB)")
    con.execute("CREATE TABLE thumbs(id INTEGER PRIMARY KEY, photo INTEGER, data BLOB)")
    inserted = {}  # row id -> (table, sha256, marker)
    total, number = 0, 0
    while total < args.size:
        # A batch of inserts, then a few deletes: freed chains are reused by
        # the next batch, out of file order.
        for _ in range(50):
            number += 1
            data = numbered(r.choice(pictures), number)
            cur = con.execute("INSERT INTO photos(name, taken, data) VALUES (?, ?, ?)",
                              ("IMG_%05d.jpg" % number, "2026-12-%02d" % (number % 28 + 1), data))
            inserted[("photos", cur.lastrowid)] = (hashlib.sha256(data).hexdigest(), "%02X" % data[3])
            total += len(data)
            if number % 5 == 0:
                thumb = numbered(pictures[0], number)
                cur = con.execute("INSERT INTO thumbs(photo, data) VALUES (?, ?)", (number, thumb))
                inserted[("thumbs", cur.lastrowid)] = (hashlib.sha256(thumb).hexdigest(), "%02X" % thumb[3])
                total += len(thumb)
        live = [k for k, v in inserted.items() if k[0] == "photos" and len(v) == 2]
        for key in r.sample(live, min(len(live), 6)):
            con.execute("DELETE FROM photos WHERE id = ?", (key[1],))
            inserted[key] = inserted[key] + ("deleted",)
        con.commit()
    con.close()
    with open(os.path.join(args.out, "manifest-sqlite.tsv"), "w") as f:
        f.write("table\trow\tsha256\tintact\tmarker\tlayout\n")
        for (table, row), value in sorted(inserted.items()):
            deleted = len(value) == 3
            f.write("%s\t%d\t%s\t%d\t%s\t%s\n" % (table, row, value[0], 0 if deleted else 1, value[1],
                                                  "deleted" if deleted else "live"))
    print("%s: %d bytes, %d pictures inserted" % (path, os.path.getsize(path), len(inserted)))


if __name__ == "__main__":
    main()
