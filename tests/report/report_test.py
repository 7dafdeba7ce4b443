#!/usr/bin/env python3
"""The console program's report, read back with Python's XML library.

Every report a test makes is validated against the DFXML schema with
xmllint (where the schema and xmllint are present), parsed and checked
against what the schema requires of its elements (order, required children,
value types, where this project's own elements may stand),
and the byte runs of each record are read from the input in order and
compared with the output file and its hashes.

    report_test.py SALVORACMD TEST_DATA_FOLDER
"""
import hashlib
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dfxml_check import check_valid_dfxml  # noqa: E402

PROGRAM = DATA = None
DFXML = "{http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML}"
DC = "{http://purl.org/dc/elements/1.1/}"
OURS = "{urn:salvora:report:1}"

# The order the schema's sequences give; '?' at most once, '+' at least once,
# '*' any number; names missing from a list may not appear there.
ROOT_ORDER = [("metadata", "1"), ("creator", "?"), ("source", "1"), ("volume", "*"), ("fileobject", "*")]
CREATOR_ORDER = [("program", "?"), ("version", "?"), ("build_environment", "?"),
                 ("execution_environment", "?"), ("library", "*")]
FILEOBJECT_ORDER = [("parent_object", "?"), ("filename", "+"), ("partition", "?"), ("id", "?"),
                    ("name_type", "1"), ("filesize", "?"), ("unalloc", "?"), ("alloc", "?"), ("used", "?"),
                    ("unused", "?"), ("orphan", "?"), ("compressed", "?"), ("inode", "?"), ("meta_type", "?"),
                    ("mode", "?"), ("nlink", "?"), ("uid", "?"), ("gid", "?"), ("mtime", "?"), ("ctime", "?"),
                    ("atime", "?"), ("crtime", "?"), ("seq", "?"), ("dtime", "?"), ("bkup_time", "?"),
                    ("link_target", "?"), ("libmagic", "?"), ("byte_runs", "?"), ("hashdigest", "*")]
EXECUTION_CHILDREN = {"os_sysname", "os_release", "os_version", "host", "arch", "command_line", "uid",
                      "username", "start_time"}
DATETIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)?$")


def dfxml_children(element):
    """The children of the DFXML namespace: this project's own elements are
    extensions that a DFXML reader passes over."""
    return [c for c in element if not c.tag.startswith(OURS)]


def check_own_places(test, element, where, before_first):
    """This project's own elements stand only where the schema leaves room
    for another namespace's: after the last DFXML child, and (at the root)
    before the first."""
    own = [c.tag.startswith(OURS) for c in element]
    first = own.index(False) if False in own else len(own)
    last = len(own) - own[::-1].index(False) if False in own else 0
    for i, is_own in enumerate(own):
        if is_own:
            test.assertTrue(i >= last or (before_first and i < first),
                            "%s: <%s> stands among the DFXML elements" % (where, element[i].tag))


def check_sequence(test, element, order, where):
    names = [c.tag[len(DFXML):] if c.tag.startswith(DFXML) else c.tag for c in dfxml_children(element)]
    position = 0
    for name, how in order:
        count = 0
        while position < len(names) and names[position] == name:
            position += 1
            count += 1
        if how == "1":
            test.assertEqual(count, 1, f"{where}: exactly one <{name}> expected in {names}")
        elif how == "?":
            test.assertLessEqual(count, 1, f"{where}: at most one <{name}> in {names}")
        elif how == "+":
            test.assertGreaterEqual(count, 1, f"{where}: at least one <{name}> in {names}")
    test.assertEqual(position, len(names), f"{where}: unexpected or misplaced elements in {names}")


def check_schema(test, root):
    """What the public DFXML schema requires of a report."""
    test.assertEqual(root.tag, DFXML + "dfxml")
    test.assertTrue(root.get("version"), "dfxml needs its version attribute")
    check_sequence(test, root, ROOT_ORDER, "dfxml")
    check_own_places(test, root, "dfxml", True)
    metadata = root.find(DFXML + "metadata")
    test.assertEqual(len(list(metadata)), 1, "metadata holds exactly one Dublin Core element")
    test.assertTrue(list(metadata)[0].tag.startswith(DC))
    creator = root.find(DFXML + "creator")
    check_sequence(test, creator, CREATOR_ORDER, "creator")
    build = creator.find(DFXML + "build_environment")
    check_sequence(test, build, [("compiler", "?"), ("compilation_date", "?"), ("library", "*")], "build_environment")
    for library in build.findall(DFXML + "library"):
        test.assertTrue(library.get("name") and library.get("version"))
    execution = creator.find(DFXML + "execution_environment")
    names = [c.tag[len(DFXML):] for c in execution]
    test.assertEqual(len(names), len(set(names)), "execution_environment children appear once each")
    test.assertTrue(set(names) <= EXECUTION_CHILDREN, names)
    test.assertTrue(int(execution.find(DFXML + "uid").text) >= 0)
    test.assertRegex(execution.find(DFXML + "start_time").text, DATETIME)
    source = root.find(DFXML + "source")
    test.assertTrue(all(c.tag == DFXML + "image_filename" for c in source))
    for fo in root.findall(DFXML + "fileobject"):
        check_sequence(test, fo, FILEOBJECT_ORDER, "fileobject")
        check_own_places(test, fo, "fileobject", False)
        test.assertIn(fo.find(DFXML + "name_type").text, list("-pcdbrlshwv"))
        int(fo.find(DFXML + "filesize").text)
        runs = fo.find(DFXML + "byte_runs")
        for run in runs:
            test.assertEqual(run.tag, DFXML + "byte_run")
            for attribute in ("file_offset", "img_offset", "len"):
                test.assertGreaterEqual(int(run.get(attribute)), 0)
        for digest in fo.findall(DFXML + "hashdigest"):
            test.assertIn(digest.get("type"), ["SHA1", "SHA256", "MD5", "MD6", "OTHER",
                                               "sha1", "sha256", "md5", "md6", "other"])


def read_report(test, path):
    check_valid_dfxml(test, path)
    root = ET.parse(path).getroot()
    check_schema(test, root)
    return root


def records(root):
    out = []
    for fo in root.findall(DFXML + "fileobject"):
        image = fo.find(OURS + "image")
        runs = [(int(r.get("img_offset")), int(r.get("len")), int(r.get("file_offset")))
                for r in fo.find(DFXML + "byte_runs")]
        digests = {d.get("type"): d.text for d in fo.findall(DFXML + "hashdigest")}
        picture = fo.find(OURS + "picture")
        out.append({"name": fo.find(DFXML + "filename").text or "", "size": int(fo.find(DFXML + "filesize").text),
                    "picture": dict(picture.attrib) if picture is not None else {},
                    "runs": runs, "sha256": digests.get("sha256"), "md5": digests.get("md5"),
                    **dict(image.attrib)})
    return out


def fixture(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def filler(n, seed):
    """Bytes without FF, so no header appears by chance."""
    out = bytearray()
    x = seed * 2654435761 % 2**32 or 1
    while len(out) < n:
        x = (x * 1103515245 + 12345) % 2**31
        out.append((x >> 16) % 255)
    return bytes(out)


def segmented(stream, block, gap, reverse=False):
    """Lays stream out in blocks of `block` bytes whose last `gap` bytes are
    trailer; in reverse the blocks follow each other backwards in the file."""
    usable = block - gap
    pieces = [stream[i:i + usable] for i in range(0, len(stream), usable)]
    blocks = [p.ljust(usable, b"\0") + b"\xee" * gap for p in pieces]
    if reverse:
        blocks.reverse()
    return b"".join(blocks)


def file_size_limit(limit):
    """For a child: files may not grow beyond limit bytes, and a write past
    it fails (EFBIG) instead of ending the process."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


class Run:
    def __init__(self, folder, args, timeout=60, preexec_fn=None, env=None):
        self.folder = folder
        started = subprocess.run([PROGRAM] + args, cwd=folder, capture_output=True, timeout=timeout,
                                 preexec_fn=preexec_fn, env=env)
        self.status = started.returncode
        self.stdout = started.stdout.decode(errors="replace")
        self.stderr = started.stderr.decode(errors="replace")


class Folder(unittest.TestCase):
    """A fresh folder for each test, with the files it needs."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def write_with_holes(self, name, parts):
        """Writes bytes, and ints as holes of that many zero bytes: a large
        input that costs no disk and leaves a run long enough to interrupt."""
        with open(self.path(name), "wb") as f:
            for part in parts:
                if isinstance(part, int):
                    f.seek(part, os.SEEK_CUR)
                else:
                    f.write(part)
            f.truncate()
        return os.path.getsize(self.path(name))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def images(self, folder):
        """The JPEG files under folder (the whole run's folder left out) and their bytes."""
        found = {}
        base = os.path.normpath(self.path(folder))
        for top, dirs, files in os.walk(base):
            dirs[:] = [d for d in dirs if not (top == base and d == "whole")]
            for n in files:
                if n.endswith(".jpg"):
                    found[os.path.relpath(os.path.join(top, n), base)] = self.read(os.path.join(top, n))
        return found

    def outputs(self):
        return sorted(n for n in os.listdir(self.folder) if re.match(r"out\d{5}\.jpg$", n))

    def check_runs_give_outputs(self, report, input_name, written=True):
        """Every record of an image with bytes lists the runs they came from
        (a record without runs is one the run wrote nothing for, as a skipped
        embedded image), and at least one record is checked."""
        data = self.read(input_name)
        checked = 0
        for r in records(report):
            if not r["runs"]:
                self.assertEqual(r["size"], 0, "%s has %d bytes and no runs" % (r["name"], r["size"]))
                self.assertNotEqual(r["fate"], "kept", "%s is kept and has no runs" % r["name"])
                continue
            checked += 1
            position = 0
            pieces = []
            for offset, length, file_offset in r["runs"]:
                self.assertEqual(file_offset, position, r["name"])
                pieces.append(data[offset:offset + length])
                position += length
            image = b"".join(pieces)
            self.assertEqual(len(image), r["size"])
            self.assertEqual(hashlib.sha256(image).hexdigest(), r["sha256"])
            self.assertEqual(hashlib.md5(image).hexdigest(), r["md5"])
            if written and r["fate"] == "kept":
                self.assertEqual(self.read(os.path.relpath(r["name"], self.folder)), image, r["name"])
        self.assertGreater(checked, 0, "no record lists where its bytes came from")

    def interrupted(self, args, sig):
        """Starts the program, sends sig once its report holds a record, and
        returns the ended process and its standard output."""
        process = subprocess.Popen([PROGRAM] + args, cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(self.path("report.xml")) and b"</fileobject>" in self.read("report.xml"):
                break
            time.sleep(0.005)
        self.ended_before_signal = process.poll() is not None
        process.send_signal(sig)
        out, _ = process.communicate(timeout=60)
        return process, out

    def container(self):
        baseline, exif, progressive = fixture("baseline.jpg"), fixture("exif_thumbnail.jpg"), fixture("progressive.jpg")
        return b"".join([filler(3000, 1), baseline, filler(5000, 2), exif, filler(100, 3),
                         progressive[:len(progressive) // 2]]), [3000, 3000 + len(baseline) + 5000]


class ReportTest(Folder):
    def test_plain_run_lists_every_image_where_it_lies(self):
        data, offsets = self.container()
        self.write("in.bin", data)
        run = Run(self.folder, ["-q", "--report", "report.xml", "in.bin", "out.jpg"])
        self.assertEqual(run.status, 0, run.stderr)
        root = read_report(self, self.path("report.xml"))
        recs = records(root)
        self.assertEqual([int(r["header_offset"]) for r in recs][:2], offsets)
        self.assertEqual([r["header_marker"] for r in recs], ["E0", "E1", "E0", "E0"])
        self.assertEqual([r["complete"] for r in recs], ["1", "1", "1", "0"])
        self.assertEqual([r["fate"] for r in recs], ["kept"] * 4)
        self.assertEqual([os.path.basename(r["name"]) for r in recs], self.outputs())
        self.check_runs_give_outputs(root, "in.bin")
        end = root.find(OURS + "run_end")
        self.assertEqual(end.get("status"), "ended")
        self.assertEqual(int(end.get("position")), len(data))
        self.assertEqual((end.get("headers"), end.get("files"), end.get("complete")), ("4", "4", "3"))
        self.assertEqual(root.find(DFXML + "source/" + DFXML + "image_filename").text, self.path("in.bin"))
        # The summary on standard output is the same as without a report.
        plain = Run(self.folder, ["-q", "in.bin", "plain.jpg"])
        self.assertEqual(plain.stdout, run.stdout)

    def test_records_say_what_the_image_says_of_itself(self):
        data = filler(100, 1) + fixture("exif_camera.jpg") + filler(100, 2) + fixture("progressive.jpg")
        self.write("in.bin", data)
        run = Run(self.folder, ["-q", "-R", "report.xml", "in.bin", "out.jpg"])
        self.assertEqual(run.status, 0, run.stderr)
        recs = records(read_report(self, self.path("report.xml")))
        self.assertEqual(recs[0]["picture"], {"width": "16", "height": "12", "components": "1",
                                              "coding": "sequential", "make": "Salvora Optics",
                                              "model": "SV-1 Fixture",
                                              "date_time_original": recs[0]["picture"].get("date_time_original")})
        self.assertRegex(recs[0]["picture"]["date_time_original"], r"^\d{4}:\d\d:\d\d \d\d:\d\d:\d\d$")
        self.assertEqual((recs[1]["picture"]["width"], recs[1]["picture"]["coding"]), ("40", "progressive"))

    def test_segmented_runs_list_each_piece(self):
        stream = fixture("exif_thumbnail.jpg") + filler(700, 4) + fixture("baseline.jpg")
        for reverse in (False, True):
            with self.subTest(reverse=reverse):
                for n in self.outputs():
                    os.remove(self.path(n))
                self.write("pages.bin", segmented(stream, 512, 40, reverse))
                args = ["-q", "-s", "-b", "512", "-g", "40"] + (["-r"] if reverse else [])
                run = Run(self.folder, args + ["-R", "report.xml", "pages.bin", "out.jpg"])
                self.assertEqual(run.status, 0, run.stderr)
                root = read_report(self, self.path("report.xml"))
                recs = records(root)
                exif = [r for r in recs if r["header_marker"] == "E1"]
                self.assertEqual(len(exif), 1)
                self.assertGreater(len(exif[0]["runs"]), 1, "an image across pages has one run per piece")
                self.assertEqual(self.read(os.path.basename(exif[0]["name"])), fixture("exif_thumbnail.jpg"))
                self.check_runs_give_outputs(root, "pages.bin")

    def test_complete_only_records_say_why_an_image_was_not_kept(self):
        data, _ = self.container()
        self.write("in.bin", data)
        run = Run(self.folder, ["-q", "-c", "-R", "report.xml", "in.bin", "out.jpg"])
        self.assertEqual(run.status, 0, run.stderr)
        recs = records(read_report(self, self.path("report.xml")))
        cut = [r for r in recs if r["complete"] == "0"]
        self.assertEqual(len(cut), 1)
        self.assertEqual((cut[0]["fate"], cut[0]["reason"], cut[0]["number"]), ("not kept", "cut off", "0"))
        kept = [r for r in recs if r["fate"] == "kept"]
        self.assertTrue(all(r["decodes"] == "decodes" for r in kept))
        self.assertEqual([os.path.basename(r["name"]) for r in kept], self.outputs())

    def test_report_only_writes_no_image_and_the_same_records(self):
        data, _ = self.container()
        self.write("in.bin", data)
        for extra in ([], ["-c"]):
            with self.subTest(extra=extra):
                for n in self.outputs():
                    os.remove(self.path(n))
                normal = Run(self.folder, ["-q"] + extra + ["-R", "normal.xml", "in.bin", "out.jpg"])
                written = self.outputs()
                for n in written:
                    os.remove(self.path(n))
                only = Run(self.folder, ["-q", "-n"] + extra + ["-R", "only.xml", "in.bin", "out.jpg"])
                self.assertEqual(only.status, 0, only.stderr)
                self.assertEqual(self.outputs(), [])
                self.assertEqual(sorted(os.listdir(self.folder)), ["in.bin", "normal.xml", "only.xml"])
                self.assertEqual(only.stdout, normal.stdout)
                a = records(read_report(self, self.path("normal.xml")))
                b = records(read_report(self, self.path("only.xml")))
                for r in b:
                    self.assertEqual(r.pop("written", None), "0")
                self.assertEqual(a, b)

    def test_refusals_write_nothing(self):
        self.write("in.bin", self.container()[0])
        os.mkdir(self.path("locked"))
        cases = [
            (["-n", "in.bin", "out.jpg"], "--report-only needs --report"),
            (["-R", "missing/report.xml", "in.bin", "out.jpg"], "folder does not exist"),
            (["-R", "in.bin", "in.bin", "out.jpg"], "report file is the input file"),
            (["-R", "out00002.jpg", "in.bin", "out.jpg"], "name of an output file"),
            (["-R", "locked", "in.bin", "out.jpg"], "is a folder"),
            (["--hash", "sha512", "-R", "r.xml", "in.bin", "out.jpg"],
             '--hash sha512: "sha512" is not a digest the report can list: give sha256, sha1 or md5'),
            (["--hash", "md5,", "-R", "r.xml", "in.bin", "out.jpg"], "--hash md5,: an empty name is not a digest"),
            (["--hash", "", "-R", "r.xml", "in.bin", "out.jpg"], "--hash : an empty name is not a digest"),
            (["--hash", "md5", "in.bin", "out.jpg"], "--hash chooses the digests of the report: it needs --report"),
            (["--hash", "md5", "-d", "-R", "r.xml", "in.bin", "out.jpg"], "give --hash with sha256 among its names"),
        ]
        before = sorted(os.listdir(self.folder))
        for args, message in cases:
            with self.subTest(args=args):
                run = Run(self.folder, ["-q"] + args)
                self.assertEqual(run.status, 1, run.stdout + run.stderr)
                self.assertIn(message, run.stderr)
                self.assertEqual(sorted(os.listdir(self.folder)), before)
        self.assertEqual(self.read("in.bin"), self.container()[0])

    def test_hash_chooses_the_digests_each_record_lists(self):
        data = self.container()[0]
        self.write("in.bin", data)
        algorithms = {"sha256": hashlib.sha256, "sha1": hashlib.sha1, "md5": hashlib.md5}
        cases = [
            # --hash as given (None: not given), the digests listed in order, the settings' hash attribute
            (None, ["sha256", "md5"], None),
            ("sha256,md5", ["sha256", "md5"], None),
            ("md5,SHA256", ["sha256", "md5"], None),
            ("sha1", ["sha1"], "sha1"),
            ("MD5", ["md5"], "md5"),
            ("md5,sha-1,sha-256,sha1", ["sha256", "sha1", "md5"], "sha256,sha1,md5"),
        ]
        for given, listed, attribute in cases:
            with self.subTest(hash=given):
                for n in os.listdir(self.folder):
                    if n != "in.bin":
                        os.remove(self.path(n))
                switches = [] if given is None else ["--hash", given]
                run = Run(self.folder, ["-q"] + switches + ["-R", "report.xml", "in.bin", "out.jpg"])
                self.assertEqual(run.status, 0, run.stderr)
                root = read_report(self, self.path("report.xml"))
                self.assertEqual(root.find(OURS + "settings").get("hash"), attribute)
                checked = 0
                for fo in root.iter(DFXML + "fileobject"):
                    digests = [(d.get("type"), d.text) for d in fo.findall(DFXML + "hashdigest")]
                    self.assertEqual([t for t, _ in digests], listed)
                    pieces = [data[int(r.get("img_offset")):int(r.get("img_offset")) + int(r.get("len"))]
                              for r in fo.iter(DFXML + "byte_run")]
                    image = b"".join(pieces)
                    for kind, text in digests:
                        self.assertEqual(text, algorithms[kind](image).hexdigest(), kind)
                    checked += 1
                self.assertGreater(checked, 0)

    def test_a_failing_hash_library_is_said_and_gives_no_digest(self):
        # A configuration that loads only the hash library's base provider:
        # it then has no SHA-256 or MD5 to give.
        self.write("openssl.cnf", b"openssl_conf = init\n[init]\nproviders = providers\n"
                                  b"[providers]\nbase = base\n[base]\nactivate = 1\n")
        env = dict(os.environ, OPENSSL_CONF=self.path("openssl.cnf"))
        data = self.container()[0] + filler(700, 4) + fixture("baseline.jpg")
        self.write("in.bin", data)
        # Five images, the last a copy of the first: -d would drop it.
        for switches in (["-R", "report.xml"], ["-d", "-R", "report.xml"], ["-d"]):
            with self.subTest(switches=switches):
                for n in self.outputs() + ["report.xml"]:
                    if os.path.exists(self.path(n)):
                        os.remove(self.path(n))
                run = Run(self.folder, ["-q"] + switches + ["in.bin", "out.jpg"], env=env)
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(run.stderr.count("Error - The hash library failed to make the SHA-256 of an image"),
                                 1, run.stderr)
                # Without digests no image is taken for another's duplicate.
                self.assertEqual(len(self.outputs()), 5)
                if "-R" in switches:
                    for r in records(read_report(self, self.path("report.xml"))):
                        self.assertIsNone(r["sha256"], r["name"])
                        self.assertIsNone(r["md5"], r["name"])
                        self.assertNotIn("duplicate_of", r)

    def test_interrupted_run_closes_its_report(self):
        # A large input of filler with images at both ends: the run is
        # still searching when the signal comes.
        # The progress bar ends the same way as the default progress.
        size = self.write_with_holes("big.bin", [fixture("baseline.jpg"), 1 << 30, fixture("baseline.jpg")])
        cases = [(progress, sig, status) for progress in ([], ["--bar"])
                 for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143))]
        for progress, sig, status in cases:
            with self.subTest(signal=sig, progress=progress):
                for n in self.outputs() + ["report.xml"]:
                    if os.path.exists(self.path(n)):
                        os.remove(self.path(n))
                process, out = self.interrupted(progress + ["-R", "report.xml", "big.bin", "out.jpg"], sig)
                if self.ended_before_signal:
                    self.skipTest("the run ended before the signal came")
                self.assertEqual(process.returncode, status)
                self.assertIn(b"Found 1 Headers.", out)
                root = read_report(self, self.path("report.xml"))
                end = root.find(OURS + "run_end")
                self.assertEqual(end.get("status"), "interrupted")
                self.assertLess(int(end.get("position")), size)
                self.assertEqual(len(records(root)), 1)

    def test_resumed_run_gives_what_an_uninterrupted_run_gives(self):
        self.write_with_holes("big.bin", [fixture("baseline.jpg"), 512 << 20, fixture("exif_thumbnail.jpg"),
                                          512 << 20, fixture("progressive.jpg")])
        os.mkdir(self.path("whole"))
        whole = Run(self.path("whole"), ["-q", "-R", "report.xml", "../big.bin", "out.jpg"])
        self.assertEqual(whole.status, 0, whole.stderr)

        process, _ = self.interrupted(["-q", "-R", "report.xml", "big.bin", "out.jpg"], signal.SIGINT)
        if process.returncode == 0:
            self.skipTest("the run ended before the signal came")
        resumed = Run(self.folder, ["-q", "-R", "report.xml", "-u", "report.xml", "big.bin", "out.jpg"])
        self.assertEqual(resumed.status, 0, resumed.stderr)
        self.assertEqual(resumed.stdout, whole.stdout)
        self.assertEqual(self.outputs(), sorted(n for n in os.listdir(self.path("whole")) if n.endswith(".jpg")))
        for name in self.outputs():
            self.assertEqual(self.read(name), self.read(os.path.join("whole", name)))
        root = read_report(self, self.path("report.xml"))
        self.assertEqual(root.find(OURS + "run_end").get("status"), "ended")
        strip = lambda recs: [{**r, "name": os.path.basename(r["name"])} for r in recs]
        self.assertEqual(strip(records(root)), strip(records(read_report(self, self.path("whole/report.xml")))))

    def test_a_stopped_run_says_why_and_resumes_once_the_cause_is_gone(self):
        baseline, exif = fixture("baseline.jpg"), fixture("exif_thumbnail.jpg")
        # A photo of about 200 KB: comment segments after its start of image.
        big = b"\xff\xd8" + (b"\xff\xfe\xff\xff" + filler(65533, 7)) * 3 + baseline[2:]
        data = filler(100, 1) + baseline + filler(300, 2) + big + filler(300, 3) + exif
        first, second = 100, 100 + len(baseline) + 300

        def output_name_is_a_folder():
            os.mkdir(self.path("out00002.jpg"))
            return lambda: os.rmdir(self.path("out00002.jpg"))

        def embedded_folder_is_a_file():
            self.write("embedded", b"in the way")
            return lambda: os.remove(self.path("embedded"))

        thumbnail = len(data) - len(exif) + exif.index(b"\xff\xd8\xff", 2)
        # why, extra switches, what stops the run (gives what removes the
        # cause), a limit on file sizes, the header handled before the one it
        # stops at and that one (it goes on from between them), message
        cases = [
            ("reserve", ["-k", "1000000G"], lambda: (lambda: None), None, (-1, first), "kept free there"),
            ("output-name", [], output_name_is_a_folder, None, (first, second), "Failed to open file"),
            ("output-folder", ["-e", "apart"], embedded_folder_is_a_file, None,
             (len(data) - len(exif), thumbnail), "Failed to create folder"),
            ("write-error", [], lambda: (lambda: None), 100_000, (first, second), "Error Writing to File"),
        ]
        for why, switches, cause, limit, (before, where), message in cases:
            with self.subTest(why=why):
                for n in os.listdir(self.folder):
                    (shutil.rmtree if os.path.isdir(self.path(n)) else os.remove)(self.path(n))
                self.write("in.bin", data)
                keep = [s for s in switches if s not in ("-k", "1000000G")]
                os.mkdir(self.path("whole"))
                whole = Run(self.path("whole"), ["-q"] + keep + ["-R", "report.xml", "../in.bin", "out.jpg"])
                self.assertEqual(whole.status, 0, whole.stderr)

                remove_cause = cause()
                stopped = Run(self.folder, ["-q"] + switches + ["-R", "report.xml", "in.bin", "out.jpg"],
                              preexec_fn=file_size_limit(limit) if limit else None)
                self.assertIn(message, stopped.stderr)
                root = read_report(self, self.path("report.xml"))
                end = root.find(OURS + "run_end")
                self.assertEqual((end.get("status"), end.get("stop")), ("stopped", why))
                self.assertTrue(before < int(end.get("position")) <= where, end.get("position"))
                self.assertIn(message, " ".join(m.text for m in root.iter(OURS + "message")))

                remove_cause()
                resumed = Run(self.folder, ["-q"] + keep + ["-R", "report.xml", "-u", "report.xml", "in.bin",
                                                            "out.jpg"])
                self.assertEqual(resumed.status, 0, resumed.stderr)
                self.assertEqual(resumed.stdout, whole.stdout)
                # A resumed run does not know which images were embedded in
                # those kept before the stop: the thumbnail of the last case
                # comes out at the top level, so only the others compare.
                if why != "output-folder":
                    self.assertEqual(self.images(""), self.images("whole"))
                root = read_report(self, self.path("report.xml"))
                self.assertEqual(root.find(OURS + "run_end").get("status"), "ended")
                self.assertIsNone(root.find(OURS + "run_end").get("stop"))
                # What the first part said is carried over, before the resume marker.
                said = [e.tag[len(OURS):] + ":" + (e.text or "") for e in root.iter()
                        if e.tag in (OURS + "message", OURS + "resumed")]
                told = [i for i, s in enumerate(said) if message in s]
                self.assertTrue(told and told[0] < said.index("resumed:"), said)
                kept = lambda recs: [{**r, "name": os.path.basename(r["name"])} for r in recs if r["fate"] == "kept"]
                if why != "output-folder":
                    self.assertEqual(kept(records(root)),
                                     kept(records(read_report(self, self.path("whole/report.xml")))))
                self.check_runs_give_outputs(root, "in.bin")

    def interrupted_after_first(self, report):
        """The report of a run of the container cut back to what a run
        interrupted right after its first image leaves."""
        first_end = report.index(b"</fileobject>\n") + len(b"</fileobject>\n")
        return report[:first_end] + (b'  <salvora:run_end status="interrupted" position="3001" '
                                     b'end_time="2026-01-01T00:00:00Z" headers="1" files="1" complete="1" '
                                     b'filtered="0"/>\n</dfxml>\n')

    def test_resume_refuses_reports_it_cannot_go_on_from(self):
        data = self.container()[0]
        self.write("in.bin", data)
        self.write("other.bin", data[:3100] + b"x" + data[3101:])  # same size, one byte apart
        run = Run(self.folder, ["-q", "-R", "done.xml", "in.bin", "out.jpg"])
        self.assertEqual(run.status, 0)
        report = self.read("done.xml")
        interrupted = report.replace(b'status="ended"', b'status="interrupted"').replace(
            b'position="%d"' % len(self.container()[0]), b'position="5000"')
        first = self.interrupted_after_first(report)
        no_end = first[:first.index(b"  <salvora:run_end")]
        os.mkfifo(self.path("fifo.xml"))
        cases = {
            # report: (content, message, switches added)
            "missing.xml": (None, "cannot be read", []),
            "done.xml": (report, "was not interrupted", []),
            "foreign.xml": (b"<?xml version='1.0'?><x/>", "not a report of this program", []),
            "truncated.xml": (interrupted[:len(interrupted) // 2], "not closed", []),
            "version.xml": (interrupted.replace(b"<version>", b"<version>0."), "another version", []),
            "size.xml": (interrupted.replace(b'size="', b'size="1'), "another size", []),
            "settings.xml": (interrupted.replace(b'complete_only="0"', b'complete_only="1"'), "other settings", []),
            "edited.xml": (interrupted.replace(b'position="5000"', b'position="-4"'), "end is damaged", []),
            "huge.xml": (first.replace(b'headers="1"', b'headers="9999999999999999999"'), "end is damaged", []),
            "commented.xml": (no_end + b"<!--\n" + first[len(no_end):-len(b"</dfxml>\n")] + b"-->\n</dfxml>\n",
                              "not closed", []),
            "downward.xml": (first.replace(b'position="3001"', b'position="2000"'),
                             "lists an image at byte 3000, not before the position it would go on from", []),
            "counts.xml": (first.replace(b'headers="1" files="1"', b'headers="3000000" files="3000000"'),
                           "does not agree with its records", []),
            "doctype.xml": (first.replace(b"?>\n", b'?>\n<!DOCTYPE dfxml [<!ENTITY e "x">]>\n', 1),
                            "document type declaration", []),
            "utf16.xml": (first.decode().replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16"),
                          "not encoded in UTF-8", []),
            "trailing.xml": (first.replace(b"</dfxml>", b"<fileobject/></dfxml>"), "something follows its end", []),
            "fifo.xml": (None, "not a regular file", []),
            "filters.xml": (first, "other settings: min_size was not given, now \"1024\"",
                            ["-d", "--min-size", "1K", "--drop-junk"]),
            "embedded.xml": (first, 'other settings: embedded was not given, now "apart"', ["-e", "apart"]),
            "header type.xml": (first, 'other settings: header_type was "Any", now "JFIF"', ["-j", "1"]),
            "other input.xml": (first, "its input had other contents", ["other.bin"]),
            "hash.xml": (first, 'other settings: hash was not given, now "sha1"', ["--hash", "SHA-1"]),
            "hash dropped.xml": (first.replace(b' output="', b' hash="sha256,sha1" output="'),
                                 'other settings: hash was "sha256,sha1", now not given', []),
            "parts.xml": (first.replace(b' output="', b' whole_files="1" output="').replace(
                b"  </fileobject>", b'    <salvora:whole_file note="x"><salvora:part kind="main image" '
                b'file_offset="0" img_offset="x" len="1"/></salvora:whole_file>\n  </fileobject>', 1),
                "a kept file's parts are damaged", ["-W"]),
            "trailer.xml": (first.replace(b' output="', b' whole_files="1" output="').replace(
                b"  </fileobject>", b'    <salvora:whole_file note="x"><salvora:part kind="main image" '
                b'file_offset="0" img_offset="3000" len="100"/><salvora:part kind="maker&apos;s trailer" '
                b'file_offset="100" img_offset="3100" len="-1"/></salvora:whole_file>\n  </fileobject>', 1),
                "a kept file's parts are damaged", ["-W"]),
        }
        for name, (content, message, switches) in cases.items():
            with self.subTest(report=name):
                if content is not None:
                    self.write(name, content)
                before = {n: self.read(n) for n in os.listdir(self.folder) if n != "fifo.xml"}
                source = switches[-1] if switches[-1:] == ["other.bin"] else "in.bin"
                switches = [s for s in switches if s != "other.bin"]
                run = Run(self.folder, ["-q"] + switches + ["-u", name, source, "out.jpg"], timeout=20)
                self.assertEqual(run.status, 1, run.stdout + run.stderr)
                self.assertIn(message, run.stderr)
                self.assertEqual({n: self.read(n) for n in os.listdir(self.folder) if n != "fifo.xml"}, before)
        with self.subTest(report="a FIFO named by --report"):
            run = Run(self.folder, ["-q", "-R", "fifo.xml", "in.bin", "out.jpg"], timeout=20)
            self.assertEqual(run.status, 1, run.stdout + run.stderr)
            self.assertIn("not a regular file", run.stderr)

    def test_resume_reads_reports_another_tool_rewrote(self):
        """A report indented, with its attributes reordered or comments added
        by another tool resumes into what the whole run gives; one whose
        namespaces were renamed is refused, as it cannot be written on."""
        self.write("in.bin", self.container()[0])
        whole = Run(self.folder, ["-q", "-R", "report.xml", "in.bin", "out.jpg"])
        self.assertEqual(whole.status, 0, whole.stderr)
        outputs = {n: self.read(n) for n in self.outputs()}
        whole_records = records(ET.parse(self.path("report.xml")).getroot())
        first = self.interrupted_after_first(self.read("report.xml"))

        def rewritten(register):
            for prefix, uri in register:
                ET.register_namespace(prefix, uri)
            root = ET.fromstring(first)
            ET.indent(root, space="\t")
            return ET.tostring(root, encoding="UTF-8", xml_declaration=True)

        def reordered(text):
            def flip(m):
                attributes = re.findall(rb'[\w:]+="[^"]*"', m.group(2))
                return b"<" + m.group(1) + b" " + b" ".join(reversed(attributes)) + m.group(3) + b">"
            return re.sub(rb"<(salvora:\w+) ([^>]*?)(/?)>", flip, text)

        dfxml_uri, ours_uri = DFXML[1:-1], OURS[1:-1]
        cases = [
            ("indented", rewritten([("", dfxml_uri), ("salvora", ours_uri), ("dc", DC[1:-1])]), None),
            ("attributes reordered", reordered(first), None),
            ("comments", first.replace(b"<fileobject>", b"<!-- looked at --><fileobject>").replace(
                b"  <salvora:run_end", b"<!-- <salvora:run_end status='ended'/> -->\n  <salvora:run_end"), None),
            ("namespaces renamed", rewritten([("ours", ours_uri), ("d", dfxml_uri)]), "namespaces"),
        ]
        for name, content, refusal in cases:
            with self.subTest(name):
                for n in self.outputs()[1:]:
                    os.remove(self.path(n))
                self.write("report.xml", content)
                resumed = Run(self.folder, ["-q", "-u", "report.xml", "in.bin", "out.jpg"])
                if refusal:
                    self.assertEqual(resumed.status, 1, resumed.stderr)
                    self.assertIn(refusal, resumed.stderr)
                    self.assertEqual(self.read("report.xml"), content)
                    continue
                self.assertEqual(resumed.status, 0, resumed.stderr)
                self.assertEqual(resumed.stdout, whole.stdout)
                self.assertEqual({n: self.read(n) for n in self.outputs()}, outputs)
                root = read_report(self, self.path("report.xml"))
                self.assertEqual(root.find(OURS + "run_end").get("status"), "ended")
                self.assertEqual(records(root), whole_records)


class FilterTest(Folder):
    """The filters, judged from the summary, the files and the report's reasons."""

    def run_filters(self, args, data):
        for n in self.outputs() + ["report.xml"]:
            if os.path.exists(self.path(n)):
                os.remove(self.path(n))
        self.write("in.bin", data)
        run = Run(self.folder, ["-q"] + args + ["-R", "report.xml", "in.bin", "out.jpg"])
        self.assertEqual(run.status, 0, run.stderr)
        root = read_report(self, self.path("report.xml"))
        self.check_runs_give_outputs(root, "in.bin")
        return run, records(root)

    def test_each_filter_keeps_what_it_should(self):
        baseline, camera = fixture("baseline.jpg"), fixture("exif_camera.jpg")
        exif, progressive = fixture("exif_thumbnail.jpg"), fixture("progressive.jpg")
        junk = b"\xff\xd8\xff\x41" + filler(3000, 9)  # a chance header in ordinary data
        cases = [
            # switches, input, kept header markers in order, reasons of the others
            (["--min-size", "1K"], filler(10, 1) + camera + filler(10, 2) + baseline,
             ["E0"], ["shorter than the minimum size"]),
            (["--max-size", "2000"], baseline + filler(10, 3) + progressive[:600] + filler(5000, 4),
             ["E0"], ["reached the maximum size without its end"]),
            (["--min-pixels", "20x20"], camera + filler(10, 5) + baseline,
             ["E0"], ["frame of 16x12 is smaller than 20x20"]),
            (["-d"], baseline + filler(50, 6) + baseline + filler(50, 7) + camera,
             ["E0", "E1"], ["duplicate of image 1"]),
            (["--drop-junk"], junk + baseline + filler(10, 8) + progressive[:700],
             ["E0", "E0"], ["no frame and scan header that agree before the image data"]),
            (["--embedded", "skip"], exif + filler(10, 9) + baseline,
             ["E1", "E0"], ["embedded in image 1"]),
        ]
        for args, data, kept, reasons in cases:
            with self.subTest(args=args):
                run, recs = self.run_filters(args, data)
                kept_recs = [r for r in recs if r["fate"] == "kept"]
                self.assertEqual([r["header_marker"] for r in kept_recs], kept)
                self.assertEqual([r["reason"] for r in recs if r["fate"] != "kept"], reasons)
                # Kept files are numbered without holes.
                self.assertEqual(self.outputs(), ["out%05d.jpg" % (i + 1) for i in range(len(kept))])
                self.assertTrue(run.stdout.endswith("\nFiltered %d images.\n" % len(reasons)), run.stdout)
                headers = len(recs)
                self.assertIn("Found %d Headers.\nExtracted %d files." % (headers, len(kept)), run.stdout)

    def test_embedded_images_apart_go_to_their_own_folder(self):
        data = fixture("exif_thumbnail.jpg") + filler(10, 9) + fixture("baseline.jpg")
        run, recs = self.run_filters(["--embedded", "apart"], data)
        self.assertEqual(self.outputs(), ["out00001.jpg", "out00003.jpg"])
        self.assertEqual(os.listdir(self.path("embedded")), ["out00002.jpg"])
        self.assertEqual([r["fate"] for r in recs], ["kept"] * 3)
        self.assertTrue(recs[1]["name"].endswith("/embedded/out00002.jpg"))
        self.assertTrue(run.stdout.endswith("Filtered 0 images.\n"))

    def test_a_cut_off_photo_ends_where_its_data_visibly_ends(self):
        # Without --drop-junk the cut-off photo's walk takes what follows
        # along; with it, the photo ends at the next start of image (which,
        # in the first one's data and not in its segments, is no thumbnail),
        # at a marker no JPEG holds, or after a long run of text or zeros.
        cut = fixture("progressive.jpg")[:700]
        text = b"customer order invoice total amount 200 404\n" * 60
        # (what follows, exact length kept, or at most this much of it kept)
        cases = [
            ("next image", fixture("baseline.jpg"), len(cut), None),
            ("reserved marker", bytes([0x12, 0x34, 0xFF, 0x40, 0x00, 0x09]) + filler(3000, 4), len(cut) + 2, None),
            ("text", text, None, 1024),
            ("zero bytes", bytes((1 << 20) + 4000) + filler(3000, 5), None, 1 << 20),
        ]
        for name, follower, length, at_most in cases:
            with self.subTest(name):
                for n in os.listdir(self.folder):
                    if n.endswith(".jpg"):
                        os.remove(self.path(n))
                data = cut + follower
                _, recs = self.run_filters(["--drop-junk", "--embedded", "apart"], data)
                out = self.read("out00001.jpg")
                if length is None:
                    # The run stays in: it may have begun in the photo.
                    self.assertEqual(out[:len(cut)], cut)
                    self.assertLessEqual(len(out), len(cut) + at_most + 8)  # zeros are counted by words
                else:
                    self.assertEqual(out, data[:length])
                if name == "next image":
                    self.assertEqual(self.read("out00002.jpg"), fixture("baseline.jpg"))
                self.assertEqual(recs[0]["complete"], "0")
                self.assertFalse(os.path.exists(self.path("embedded")))
                _, recs = self.run_filters([], data)
                self.assertGreater(len(self.read("out00001.jpg")), len(cut) + 1024)
                if name != "next image":
                    self.assertEqual(self.read("out00001.jpg"), data)

    def test_a_cut_off_photo_keeps_its_thumbnail_apart(self):
        # The thumbnail lies in the photo's EXIF segment, which was read whole
        # before the photo was cut off.
        photo = fixture("exif_thumbnail.jpg")
        cut = photo[:len(photo) - 40]
        _, recs = self.run_filters(["--drop-junk", "--embedded", "apart"], cut + b"plain text follows\n" * 100)
        self.assertEqual(recs[0]["complete"], "0")
        self.assertEqual(os.listdir(self.path("embedded")), ["out00002.jpg"])

    def test_by_date_alone_names_images_after_their_date_in_the_report_too(self):
        data = fixture("exif_camera.jpg") + filler(10, 9) + fixture("baseline.jpg")
        run, recs = self.run_filters(["--by-date"], data)
        self.assertTrue(recs[0]["name"].endswith("/2024-02-29_23-59-58.jpg"), recs[0]["name"])
        self.assertTrue(recs[1]["name"].endswith("/undated/out00002.jpg"), recs[1]["name"])
        self.assertEqual(self.read("2024-02-29_23-59-58.jpg"), fixture("exif_camera.jpg"))
        self.assertEqual(self.read("undated/out00002.jpg"), fixture("baseline.jpg"))

    def test_unusable_filter_values_are_refused(self):
        self.write("in.bin", fixture("baseline.jpg"))
        cases = [(["--min-size", "0"], "--min-size 0 is not a size"),
                 (["--min-size", "-5"], "--min-size -5 is not a size"),
                 (["--max-size", "lots"], "--max-size lots is not a size"),
                 (["--max-size", "99999999999999999999"], "is not a size"),
                 (["--min-size", "2M", "--max-size", "1M"], "--min-size 2M is above --max-size 1M"),
                 (["--min-pixels", "640"], "--min-pixels 640 is not of the form WxH"),
                 (["--min-pixels", "0x480"], "is not of the form WxH"),
                 (["--embedded", "maybe"], "--embedded maybe is not one of keep, skip, apart"),
                 (["--by-date=someday"], "--by-date someday is not one of plain, day, camera"),
                 (["--reserve", "lots"], "--reserve lots is not a size"),
                 (["--reserve", "-1G"], "--reserve -1G is not a size")]
        for args, message in cases:
            with self.subTest(args=args):
                run = Run(self.folder, ["-q"] + args + ["in.bin", "out.jpg"])
                self.assertEqual(run.status, 1, run.stdout + run.stderr)
                self.assertIn("***" + message if message.startswith("--") else message, run.stderr)
                self.assertEqual(os.listdir(self.folder), ["in.bin"])


if __name__ == "__main__":
    PROGRAM, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
