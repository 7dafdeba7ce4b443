#!/usr/bin/env python3
"""Database mode (--sqlite) on databases made at test time.

The databases are written by the sqlite3 library (Python's module) and the
sqlite3 program (for reserved bytes), from the fixtures and from larger
pictures made with cjpeg, so their BLOBs span many overflow pages. Every
check compares outputs with the very bytes inserted, and reads each report
record's byte runs from the database in order to rebuild its output.

    sqlite_test.py SALVORACMD TEST_DATA_FOLDER
"""
import os
import random
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest
import hashlib
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dfxml_check import check_valid_dfxml  # noqa: E402

PROGRAM = DATA = None
OURS = "{urn:salvora:report:1}"
DFXML = "{http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML}"
FIXTURES = ["baseline.jpg", "exif_camera.jpg", "exif_thumbnail.jpg", "progressive.jpg", "restart.jpg",
            "restart_stuffed.jpg"]
_pictures = None


def noisy_jpeg(folder, seed, width, height):
    """A JPEG of noise (it compresses badly, so it is large) made by cjpeg."""
    r = random.Random(seed)
    ppm = os.path.join(folder, f"noise{seed}.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(r.getrandbits(8) for _ in range(width * height * 3)))
    return subprocess.run(["cjpeg", "-quality", "95", ppm], check=True, capture_output=True).stdout


def pictures():
    """The fixtures and three large pictures (about 20, 90 and 200 KB)."""
    global _pictures
    if _pictures is None:
        with tempfile.TemporaryDirectory() as folder:
            _pictures = [open(os.path.join(DATA, name), "rb").read() for name in FIXTURES]
            _pictures += [noisy_jpeg(folder, 1, 80, 60), noisy_jpeg(folder, 2, 180, 120),
                          noisy_jpeg(folder, 3, 280, 170)]
    return _pictures


def make_database(path, page_size, rows, deletes=(), later=(), secure_delete=False, reserve=0):
    """rows then later are inserted as (name, picture); deletes are row ids
    removed in between. Nothing is VACUUMed."""
    if reserve:
        subprocess.run(["sqlite3", path, f"PRAGMA page_size={page_size};", f".filectrl reserve_bytes {reserve}",
                        "VACUUM;"], check=True, capture_output=True)
    con = sqlite3.connect(path)
    con.execute(f"PRAGMA page_size={page_size}")
    con.execute(f"PRAGMA secure_delete={'ON' if secure_delete else 'OFF'}")
    con.execute("CREATE TABLE pictures(id INTEGER PRIMARY KEY, name TEXT, data BLOB)")
    con.execute("CREATE TABLE notes(id INTEGER PRIMARY KEY, thumb BLOB, taken TEXT, big BLOB)")
    for name, data in rows:
        con.execute("INSERT INTO pictures(name, data) VALUES (?, ?)", (name, data))
    # A second table with two BLOBs per row, one of them not a picture.
    con.execute("INSERT INTO notes(thumb, taken, big) VALUES (?, ?, ?)",
                (pictures()[0], "2026-12-17", bytes(range(256)) * 40))
    con.commit()
    for rowid in deletes:
        con.execute("DELETE FROM pictures WHERE id = ?", (rowid,))
    con.commit()
    for name, data in later:
        con.execute("INSERT INTO pictures(name, data) VALUES (?, ?)", (name, data))
    con.commit()
    con.close()


def with_preview(picture, preview):
    """The picture with a smaller one inside a comment segment after its
    start, as cameras keep a preview: a header in the middle of its bytes."""
    segment = b"\xff\xfe" + struct.pack(">H", len(preview) + 2) + preview
    return picture[:2] + segment + picture[2:]


def churn_pictures():
    """Pictures with previews inside them, and the others."""
    p = pictures()
    return p + [with_preview(p[8], p[6]), with_preview(p[7], p[5]), with_preview(p[8], p[7])]


def make_churned_database(path, page_size, seed, rounds=4):
    """Rows inserted and deleted in turns, as a database in use for a while:
    later rows reuse the pages of deleted ones, and rows deleted later free
    pages that held parts of several pictures in turn. Nothing is VACUUMed."""
    r = random.Random(seed)
    con = sqlite3.connect(path)
    con.execute(f"PRAGMA page_size={page_size}")
    con.execute("CREATE TABLE pictures(id INTEGER PRIMARY KEY, name TEXT, data BLOB)")
    alive = []
    for turn in range(rounds):
        for k in range(6):
            picture = r.choice(churn_pictures())
            alive.append(con.execute("INSERT INTO pictures(name, data) VALUES (?, ?)",
                                     (f"t{turn}-{k}", picture)).lastrowid)
        con.commit()
        for rowid in r.sample(alive, 3):
            alive.remove(rowid)
            con.execute("DELETE FROM pictures WHERE id = ?", (rowid,))
        con.commit()
    con.close()


class Run:
    """One run of the console program and what it left."""

    def __init__(self, folder, database, *switches):
        self.folder = folder
        self.report = os.path.join(folder, "report.xml")
        self.result = subprocess.run([PROGRAM, "-q", *switches, "-R", self.report, database,
                                      os.path.join(folder, "out.jpg")], capture_output=True, text=True, timeout=120)
        self.input = open(database, "rb").read()
        self.records = []
        check_valid_dfxml(unittest.TestCase(), self.report)
        root = ET.parse(self.report).getroot()
        self.messages = [m.text or "" for m in root.iter(OURS + "message")]
        for fo in root.iter(DFXML + "fileobject"):
            image = fo.find(OURS + "image")
            database_element = fo.find(OURS + "database")
            runs = [(int(r.get("img_offset")), int(r.get("len"))) for r in fo.iter(DFXML + "byte_run")]
            name = fo.find(DFXML + "filename").text
            data = None
            if image.get("fate") == "kept":
                with open(name, "rb") as f:
                    data = f.read()
            note = database_element.get("note") if database_element is not None else None
            self.records.append({
                "name": name, "fate": image.get("fate"), "complete": image.get("complete") == "1",
                "offset": int(image.get("header_offset")),
                "space": database_element.get("space") if database_element is not None else None,
                # Found by the search after the walk, on a page of the database.
                "searched": (note or "").startswith("found by the search"),
                "note": note, "runs": runs, "data": data})

    def kept(self, space=None):
        """Kept records: of the walk's live or deleted space, "searched" for
        those the search found on the database's pages, None for all."""
        return [r for r in self.records if r["fate"] == "kept" and
                (space is None or (space == "searched" and r["searched"]) or
                 (r["space"] == space and not r["searched"]))]

    def outputs(self, space=None):
        return [r["data"] for r in self.kept(space)]


class DatabaseMode(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="salvora-sqlite-")
        self.database = os.path.join(self.folder, "pictures.db")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def assertSamePictures(self, outputs, expected):
        """Compared by digest: a failure lists sizes, not megabytes of bytes."""
        digest = lambda items: sorted((len(d), hashlib.sha256(d).hexdigest()[:12]) for d in items)
        self.assertEqual(digest(outputs), digest(expected))

    def check_runs_rebuild_outputs(self, run):
        for record in run.kept():
            rebuilt = b"".join(run.input[o:o + n] for o, n in record["runs"])
            self.assertEqual(rebuilt, record["data"], record["name"])

    def check_no_mixture(self, run, inserted):
        # Every output of the database walk is one inserted picture or a
        # piece of one (the start of a cut-off one, a thumbnail inside one):
        # never pages of two pictures put together.
        for record in run.kept("live") + run.kept("deleted") + run.kept("searched"):
            self.assertTrue(any(record["data"] in p for p in inserted),
                            f"{record['name']} ({record['space']}, {record['note']}) is no inserted picture's piece")

    def test_live_pictures_come_out_byte_exact_at_every_page_size(self):
        rows = [(f"p{i}", p) for i, p in enumerate(pictures())]
        for page_size, reserve in [(512, 0), (4096, 0), (65536, 0), (1024, 40), (4096, 17)]:
            with self.subTest(page_size=page_size, reserve=reserve):
                if os.path.exists(self.database):
                    os.unlink(self.database)
                for name in os.listdir(self.folder):
                    os.unlink(os.path.join(self.folder, name))
                make_database(self.database, page_size, rows, reserve=reserve)
                header = open(self.database, "rb").read(100)
                self.assertEqual(header[20], reserve)
                run = Run(self.folder, self.database, "--sqlite")
                self.assertEqual(run.result.returncode, 0, run.result.stderr)
                live = run.outputs("live")
                # The pictures table and the notes table's thumbnail.
                self.assertSamePictures(live, pictures() + [pictures()[0]])
                self.assertTrue(all(r["complete"] for r in run.kept("live")))
                self.check_runs_rebuild_outputs(run)
                self.assertEqual(run.messages, [])

    def test_deleted_pictures_whose_cells_and_chains_survive_come_back(self):
        rows = [(f"p{i}", p) for i, p in enumerate(pictures())] * 2
        for page_size in [512, 4096, 65536]:
            with self.subTest(page_size=page_size):
                for name in os.listdir(self.folder):
                    os.unlink(os.path.join(self.folder, name))
                make_database(self.database, page_size, rows, deletes=[2, 5, 9, 12, 16])
                run = Run(self.folder, self.database, "--sqlite")
                self.assertEqual(run.result.returncode, 0, run.result.stderr)
                self.assertSamePictures(run.outputs("live"),
                                        [p for i, (_, p) in enumerate(rows, 1) if i not in (2, 5, 9, 12, 16)] +
                                        [pictures()[0]])
                deleted = run.outputs("deleted")
                # Row 9's picture spans many overflow pages at 512 and 4096
                # bytes a page; its cell and its freed chain survive the delete.
                if page_size != 65536:
                    self.assertIn(hashlib.sha256(rows[8][1]).hexdigest(),
                                  [hashlib.sha256(d).hexdigest() for d in deleted])
                self.assertTrue(any(d in pictures() for d in deleted))
                self.check_no_mixture(run, pictures())
                self.check_runs_rebuild_outputs(run)

    def test_deletes_then_inserts_never_mix_two_pictures(self):
        rows = [(f"p{i}", p) for i, p in enumerate(pictures())] * 2
        later = [(f"q{i}", p) for i, p in enumerate(reversed(pictures()))]
        for page_size in [512, 4096]:
            with self.subTest(page_size=page_size):
                for name in os.listdir(self.folder):
                    os.unlink(os.path.join(self.folder, name))
                make_database(self.database, page_size, rows, deletes=[3, 7, 8, 11, 17, 18], later=later)
                # The chains of the later rows reuse freed pages out of order.
                con = sqlite3.connect(self.database)
                self.assertEqual(con.execute("PRAGMA integrity_check").fetchone()[0], "ok")
                con.close()
                run = Run(self.folder, self.database, "--sqlite")
                expected_live = [p for i, (_, p) in enumerate(rows, 1) if i not in (3, 7, 8, 11, 17, 18)]
                self.assertSamePictures(run.outputs("live"), expected_live + [p for _, p in later] + [pictures()[0]])
                self.check_no_mixture(run, pictures())
                self.check_runs_rebuild_outputs(run)
                for record in run.kept("deleted"):
                    if record["data"] not in pictures():
                        self.assertFalse(record["complete"], record["name"])

    def test_churned_databases_never_mix_two_pictures(self):
        # Whatever found it (the walk of live rows, of deleted space, or the
        # search after it), no output joins bytes of two pictures.
        for page_size, seed in [(4096, 1), (4096, 2), (1024, 3), (1024, 4)]:
            with self.subTest(page_size=page_size, seed=seed):
                for name in os.listdir(self.folder):
                    os.unlink(os.path.join(self.folder, name))
                make_churned_database(self.database, page_size, seed)
                run = Run(self.folder, self.database, "--sqlite")
                self.assertEqual(run.result.returncode, 0, run.result.stderr)
                for record in run.kept():
                    self.assertTrue(any(record["data"] in p for p in churn_pictures()),
                                    f"{record['name']} ({record['space']}, {record['note']}, "
                                    f"{len(record['data'])} bytes) is no inserted picture's piece")
                self.check_runs_rebuild_outputs(run)

    def test_a_freed_chain_stops_where_another_chain_took_its_page(self):
        # Row 9's picture is deleted; its cell and freed chain survive (as
        # above). Then a page in the middle of that chain is made to be what
        # it is after a later row took it and was deleted in turn: it holds
        # that row's bytes (another picture's), and a freed page of that row
        # names it as its next page, as row 9's page before it still does.
        rows = [(f"p{i}", p) for i, p in enumerate(pictures())] * 2
        page = 4096
        make_database(self.database, page, rows, deletes=[2, 5, 9, 12, 16])
        clean = Run(self.folder, self.database, "--sqlite")
        deleted = next(r for r in clean.kept("deleted") if r["data"] == rows[8][1])
        chain = [offset // page + 1 for offset, _ in deleted["runs"][1:]]
        taken = chain[len(chain) // 2]
        data = bytearray(clean.input)
        trunk = struct.unpack(">I", data[32:36])[0]
        at = (trunk - 1) * page
        leaves = struct.unpack(">%dI" % struct.unpack(">I", data[at + 4:at + 8])[0],
                               data[at + 8:at + 8 + 4 * struct.unpack(">I", data[at + 4:at + 8])[0]])
        other = next(n for n in leaves if n not in chain)
        data[(other - 1) * page:(other - 1) * page + 4] = struct.pack(">I", taken)
        foreign = pictures()[7][5000:5000 + page - 4]
        data[(taken - 1) * page:taken * page] = struct.pack(">I", 0) + foreign
        with open(self.database, "wb") as f:
            f.write(data)
        for name in os.listdir(self.folder):
            if name != os.path.basename(self.database):
                os.unlink(os.path.join(self.folder, name))
        run = Run(self.folder, self.database, "--sqlite")
        self.check_no_mixture(run, pictures())
        cut = next(r for r in run.kept("deleted") if r["offset"] == deleted["offset"])
        self.assertFalse(cut["complete"])
        self.assertTrue(rows[8][1].startswith(cut["data"]))
        self.assertIn(f"page {taken} was used again", cut["note"])

    def test_secure_delete_leaves_nothing_to_find(self):
        rows = [(f"p{i}", p) for i, p in enumerate(pictures())]
        make_database(self.database, 4096, rows, deletes=[1, 4, 7, 9], secure_delete=True)
        run = Run(self.folder, self.database, "--sqlite")
        self.assertEqual(run.kept("deleted"), [])
        remaining = [p for i, (_, p) in enumerate(rows, 1) if i not in (1, 4, 7, 9)] + [pictures()[0]]
        self.assertSamePictures(run.outputs("live"), remaining)
        # Whatever the ordinary search adds lies inside a live picture (a thumbnail).
        for data in run.outputs(None):
            self.assertTrue(any(data in p for p in remaining))

    def test_the_ordinary_search_still_finds_what_the_walk_cannot_explain(self):
        rows = [(f"p{i}", p) for i, p in enumerate(pictures()[:3])]
        make_database(self.database, 4096, rows)
        # A picture appended after the database's last page belongs to no page.
        with open(self.database, "ab") as f:
            f.write(pictures()[4])
        run = Run(self.folder, self.database, "--sqlite")
        plain = [r for r in run.kept() if r["space"] is None]
        self.assertIn(pictures()[4], [r["data"] for r in plain])
        # Each header is handled once: the search passes over the walk's.
        self.assertEqual(len(run.outputs("live")), 4)
        offsets = [r["offset"] for r in run.records]
        self.assertEqual(len(offsets), len(set(offsets)))


class HostileDatabases(unittest.TestCase):
    """Damage ends that part of the walk with a message in the report; the
    run goes on and the ordinary search still runs."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="salvora-sqlite-")
        self.database = os.path.join(self.folder, "pictures.db")
        make_database(self.database, 512, [(f"p{i}", p) for i, p in enumerate(pictures()[:6])])
        self.good = bytearray(open(self.database, "rb").read())

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_on(self, data):
        with open(self.database, "wb") as f:
            f.write(data)
        for name in os.listdir(self.folder):
            if name != "pictures.db":
                os.unlink(os.path.join(self.folder, name))
        run = Run(self.folder, self.database, "--sqlite")
        self.assertEqual(run.result.returncode, 0, run.result.stderr)
        return run

    def test_damage_is_told_and_the_run_goes_on(self):
        page = 512

        def with_bytes(offset, value):
            data = bytearray(self.good)
            data[offset:offset + len(value)] = value
            return data

        con = sqlite3.connect(self.database)
        root = con.execute("SELECT rootpage FROM sqlite_schema WHERE name = 'pictures'").fetchone()[0]
        con.close()
        root_at = (root - 1) * page
        # The first overflow page of the largest picture, from the chain
        # start of its cell: found by following the live walk's report.
        clean = self.run_on(self.good)
        plain_count = len(clean.kept())
        longest = max(clean.kept("live"), key=lambda r: len(r["data"]))
        second_piece = longest["runs"][1][0]
        overflow_page = second_piece // page + 1
        overflow_at = (overflow_page - 1) * page
        cases = {
            "page size 3000": (with_bytes(16, struct.pack(">H", 3000)), "page size"),
            "reserved bytes leave too little": (with_bytes(20, bytes([100])), "reserved bytes"),
            "page count beyond the file": (with_bytes(28, struct.pack(">I", 999999)), "the file decides"),
            "root page not a tree page": (with_bytes(root_at, bytes([0x07])), "not a B-tree page"),
            "interior child outside": (with_bytes(root_at + 8, struct.pack(">I", 0xFFFFFF00)), "outside"),
            "cells more than the page holds": (with_bytes(root_at + 3, struct.pack(">H", 4000)), "more than"),
            "chain loops to itself": (with_bytes(overflow_at, struct.pack(">I", overflow_page)), "loops"),
            "chain points outside": (with_bytes(overflow_at, struct.pack(">I", 0x7FFFFFFF)), "outside"),
        }
        for name, (data, told) in cases.items():
            with self.subTest(name):
                run = self.run_on(bytes(data))
                self.assertTrue(any(told in m for m in run.messages), run.messages)
                # Pictures the damage does not touch still come out; outputs
                # are rebuilt from their runs.
                for record in run.kept():
                    rebuilt = b"".join(run.input[o:o + n] for o, n in record["runs"])
                    self.assertEqual(rebuilt, record["data"])
                self.assertGreater(len(run.kept()), 0)

    def test_varints_and_cells_that_run_past_the_page(self):
        # A leaf whose cell pointers all point at the page's last bytes, which
        # hold varints with the high bit set: no cell can be read.
        con = sqlite3.connect(self.database)
        root = con.execute("SELECT rootpage FROM sqlite_schema WHERE name = 'notes'").fetchone()[0]
        con.close()
        data = bytearray(self.good)
        at = (root - 1) * 512
        cells = struct.unpack(">H", data[at + 3:at + 5])[0]
        for i in range(cells):
            data[at + 8 + 2 * i:at + 10 + 2 * i] = struct.pack(">H", 505)
        data[at + 505:at + 512] = b"\xff" * 7
        run = self.run_on(bytes(data))
        self.assertTrue(any("runs past the page" in m for m in run.messages), run.messages)


class HeaderAtAValuesEnd(unittest.TestCase):
    def test_a_header_whose_bytes_run_past_its_value_is_not_read_along_the_chain(self):
        # Bytes the fuzzer made: a JPEG header on a leaf page whose live
        # value ends one byte into it. Read along the value's chain, its
        # output was that one byte; the value does not hold the header, so
        # the page's own bytes are carved, starting with the header.
        folder = tempfile.mkdtemp(prefix="salvora-sqlite-")
        try:
            database = os.path.join(folder, "fuzzed.db")
            shutil.copy(os.path.join(DATA, "sqlite_header_past_its_value.db"), database)
            run = Run(folder, database, "--sqlite")
            self.assertEqual(run.result.returncode, 0, run.result.stderr)
            self.assertEqual(len(run.kept()), 1)
            for record in run.kept():
                self.assertEqual(record["data"][:4], b"\xff\xd8\xff\xe1")
                rebuilt = b"".join(run.input[o:o + n] for o, n in record["runs"])
                self.assertEqual(rebuilt, record["data"])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class ConsoleProgram(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="salvora-sqlite-")
        self.database = os.path.join(self.folder, "pictures.db")
        make_database(self.database, 4096, [("a", pictures()[0])])

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_program(self, *args):
        return subprocess.run([PROGRAM, *args], capture_output=True, text=True, cwd=self.folder, timeout=60)

    def test_a_database_without_the_switch_gets_one_suggestion(self):
        result = self.run_program("-q", self.database, os.path.join(self.folder, "out.jpg"))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertIn("--sqlite", result.stderr)
        with_switch = self.run_program("-q", "-D", self.database, os.path.join(self.folder, "db.jpg"))
        self.assertEqual(with_switch.stderr, "")
        self.assertEqual(with_switch.returncode, 0)

    def test_database_mode_keeps_the_free_space_reserve(self):
        # The output folder is a 1 MiB tmpfs, mounted in a mount namespace of
        # the run's own, with 900K kept free: the database walk stops, with
        # one message, before the first picture that would start below the
        # reserve, as the search does.
        rows = [(f"p{i}", p) for i, p in enumerate(pictures())] * 2
        os.unlink(self.database)
        make_database(self.database, 4096, rows)
        out = os.path.join(self.folder, "out")
        os.mkdir(out)
        script = ('mount -t tmpfs -o size=1m tmpfs "$1" || exit 77; "$2" -q -D -k 900K "$3" "$1/pic.jpg"; '
                  'echo "free $(stat -f -c "%a %S" "$1")"')
        try:
            result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                     out, PROGRAM, self.database], capture_output=True, text=True, timeout=120)
        except FileNotFoundError:
            self.skipTest("no unshare here")
        if result.returncode == 77 or "unshare" in result.stderr:
            self.skipTest("cannot mount a tmpfs here: " + result.stderr)
        # One message of two lines: what stops the run, and the folder.
        self.assertEqual(result.stderr.count("\n"), 2, result.stderr)
        self.assertEqual(result.stderr.count("Error - The output disk has "), 1, result.stderr)
        self.assertIn("less than the 900K kept free there", result.stderr)
        blocks, block_size = (int(v) for v in result.stdout.split("free ")[1].split())
        self.assertGreater(blocks * block_size, 900 * 1024 - max(len(p) for p in pictures()) - 4096)

    def test_refused_combinations(self):
        for args, told in [(["-D", "-s"], "-s"), (["-D", "-u", "report.xml"], "--resume")]:
            with self.subTest(args=args):
                result = self.run_program("-q", *args, self.database, os.path.join(self.folder, "out.jpg"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(told, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "out00001.jpg")))


if __name__ == "__main__":
    PROGRAM, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
