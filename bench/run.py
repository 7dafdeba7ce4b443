#!/usr/bin/env python3
"""Runs the benchmark over the generated inputs and prints one table.

For each input: plain sequential reading (cat to /dev/null) as the limit,
Salvora's modes, and the carvers users would pick instead. Rows run in
rounds (every row once, then every row again, ...) so that a burst of load
from elsewhere on the machine is spread over all rows instead of hitting
one. The file is read once before the first round so every row sees it in
the page cache.

Columns: median wall seconds over the rounds; MB/s (10^6 bytes); the rate
as a fraction of plain reading (cat seconds / row seconds: 1.0 is the speed
of reading); the wall time as a multiple of foremost's; peak RSS; intact
images whose exact bytes are among the row's output files, out of those the
mode can recover; output files and bytes written (last round).
"""

import argparse
import hashlib
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import time

MANIFEST = {"mixed": "manifest-mixed.tsv", "pages": "manifest-pages.tsv", "sqlite": "manifest-sqlite.tsv"}


def salvora_rows(name, have_dots, have_bar=False):
    """(label, switches, quiet, on a terminal): quiet rows get -q and send
    standard output to /dev/null, the others to a file; terminal rows run
    under script(1), which gives the program a pseudo-terminal."""
    modes = [("Any", []), ("JFIF", ["-j", "1"]), ("EXIF", ["-j", "2"]), ("complete-only", ["-c"])]
    if name == "noheaders":
        modes.append(("segmented", ["-s"]))
    if name == "pages":
        # The segment size counts the gap in (the next segment starts S bytes
        # after this one), so 8192-byte pages with a 152-byte trailer are
        # -b 8192 -g 152; the defaults 8040/152 would step 8040 bytes.
        pages = ["-s", "-b", "8192", "-g", "152"]
        modes = [("Any", []), ("segmented", pages), ("segmented reverse", pages + ["-r"]),
                 ("segmented complete-only", pages + ["-c"])]
    if name == "sqlite":
        # The database of pictures (gen_sqlite.py): the ordinary search gives
        # back only pictures that fit one page; database mode every live one.
        modes = [("Any", []), ("sqlite", ["--sqlite"]), ("sqlite complete-only", ["--sqlite", "-c"]),
                 ("sqlite, report", ["--sqlite", "--report", "{out}/report.xml"])]
    if name == "mixed":
        # The report's cost (hashing the output bytes, one record per image)
        # and a run that writes the report only.
        modes += [("Any, report", ["--report", "{out}/report.xml"]),
                  ("Any, report-only", ["--report", "{out}/report.xml", "--report-only"]),
                  # The recommended line for disk images.
                  ("Any, recommended filters", ["--drop-junk", "--max-size", "64M", "--embedded", "apart",
                                                "--skip-duplicates"])]
    rows = [(label, switches, True, False) for label, switches in modes]
    if have_dots:
        rows.append(("Any, default output", [], False, False))
    if have_bar and name == "noheaders":
        # Standard output to a file is the plain-line path of --bar; under
        # script it draws the line on a terminal, and -q runs there too so
        # the pair shares script's own cost of relaying the output.
        rows.append(("Any, --bar to a file", ["--bar"], False, False))
        if shutil.which("script"):
            rows.append(("Any -q, on a terminal", [], True, True))
            rows.append(("Any --bar, on a terminal", ["--bar"], False, True))
    return rows


def expected(manifest, row_label, salvora):
    """Manifest rows of intact images that this row can give back byte-exact."""
    intact = [m for m in manifest if m["intact"] == "1"]
    if not salvora:
        return intact
    if "sqlite" in row_label:
        return [m for m in intact if m["layout"] == "live"]
    if row_label == "JFIF":
        return [m for m in intact if m["marker"] == "E0"]
    if row_label == "EXIF":
        return [m for m in intact if m["marker"] == "E1"]
    if "reverse" in row_label:
        return [m for m in intact if m["layout"] in ("plain", "reverse")]
    if "segmented" in row_label:
        return [m for m in intact if m["layout"] in ("plain", "forward")]
    return [m for m in intact if m["layout"] == "plain"]


def read_manifest(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        head = f.readline().rstrip("\n").split("\t")
        return [dict(zip(head, line.rstrip("\n").split("\t"))) for line in f]


def outputs(folder):
    """(hashes, files, bytes) of the JPEG files anywhere under folder."""
    hashes, files, size = set(), 0, 0
    for root, _, names in os.walk(folder):
        for n in names:
            if not n.lower().endswith(".jpg"):
                continue
            p = os.path.join(root, n)
            h = hashlib.sha256()
            with open(p, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    h.update(block)
            hashes.add(h.hexdigest())
            files += 1
            size += os.path.getsize(p)
    return hashes, files, size


def timed(argv, cwd, stdout_path):
    """Wall seconds and peak RSS (KiB) of one run."""
    tfile = os.path.join(cwd, ".time")
    with open(stdout_path, "wb") as out:
        start = time.monotonic()
        rc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", tfile] + argv, cwd=cwd,
                            stdout=out, stderr=subprocess.DEVNULL).returncode
        wall = time.monotonic() - start
    with open(tfile) as f:
        rss = int(f.read().split()[-1])
    os.remove(tfile)
    if rc != 0:
        print("  warning: %s exited with %d" % (argv[0], rc), file=sys.stderr)
    return wall, rss


class Row:
    def __init__(self, label, salvora, make_argv, quiet_stdout=True):
        self.label, self.salvora, self.make_argv = label, salvora, make_argv
        self.quiet_stdout = quiet_stdout
        self.walls, self.rss = [], 0
        self.found = self.expected = self.files = self.bytes = None


def on_terminal(argv):
    """argv run by script(1) on a pseudo-terminal; -e keeps its exit status."""
    return ["script", "-qec", shlex.join(argv), "/dev/null"]


def build_rows(name, path, work, prog, peers, have_dots, have_bar=False, e01=None):
    rows = [Row("cat (plain reading)", False, lambda out: ["cat", path])]
    for label, switches, quiet, terminal in salvora_rows(name, have_dots, have_bar):
        argv = [prog] + (["-q"] if quiet else []) + switches
        wrap = on_terminal if terminal else (lambda a: a)
        rows.append(Row("Salvora " + label, True,
                        lambda out, a=argv, w=wrap: w([x.replace("{out}", out) for x in a] + [path, os.path.join(out, "img.jpg")]),
                        quiet_stdout=quiet))
    if name == "mixed" and e01:
        # The same media from an Expert Witness file: the library's
        # decompression alone (ewfexport to a pipe), then Salvora over it.
        rows.append(Row("ewfexport to /dev/null (libewf alone)", False,
                        lambda out: ["ewfexport", "-u", "-q", "-f", "raw", "-t", "-", e01]))
        rows.append(Row("Salvora Any, from E01", True,
                        lambda out: [prog, "-q", e01, os.path.join(out, "img.jpg")]))
    if "foremost" in peers:
        # foremost wants to create its output folder itself.
        rows.append(Row("foremost -t jpg", False,
                        lambda out: ["foremost", "-Q", "-t", "jpg", "-i", path, "-o", os.path.join(out, "f")]))
    if "recoverjpeg" in peers:
        rows.append(Row("recoverjpeg -b 1", False,
                        lambda out: ["recoverjpeg", "-q", "-b", "1", "-o", out, path]))
    if "photorec" in peers:
        rows.append(Row("photorec (batch, jpg)", False,
                        lambda out: ["photorec", "/d", os.path.join(out, "recup"), "/cmd", path,
                                     "partition_none,fileopt,everything,disable,jpg,enable,search"]))
    return rows


def run_input(name, args, prog, have_dots):
    path = os.path.join(args.data, name + ".bin")
    size = os.path.getsize(path)
    manifest = read_manifest(os.path.join(args.data, MANIFEST[name])) if name in MANIFEST else []
    work = os.path.join(args.data, "work")
    rows = build_rows(name, path, work, prog, args.peers, have_dots, args.bar, args.e01)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # warm the page cache
    for rnd in range(args.runs):
        for row in rows:
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            stdout_path = os.path.join(args.data, "stdout.txt")
            wall, rss = timed(row.make_argv(work), work,
                              os.devnull if row.quiet_stdout else stdout_path)
            row.walls.append(wall)
            row.rss = max(row.rss, rss)
            print("  %-10s round %d  %-36s %8.2f s" % (name, rnd + 1, row.label, wall),
                  file=sys.stderr, flush=True)
            if rnd == args.runs - 1 and not row.label.startswith("cat"):
                hashes, row.files, row.bytes = outputs(work)
                want = expected(manifest, row.label.replace("Salvora ", ""), row.salvora)
                row.expected = len(want)
                row.found = sum(1 for m in want if m["sha256"] in hashes)
    shutil.rmtree(work, ignore_errors=True)
    return size, rows, manifest


def table(name, size, rows, manifest):
    cat = statistics.median(rows[0].walls)
    fm = [r for r in rows if r.label.startswith("foremost")]
    fm_wall = statistics.median(fm[0].walls) if fm else None
    intact = sum(1 for m in manifest if m["intact"] == "1")
    lines = ["", "### %s (%.0f MiB%s)" % (name, size / (1 << 20),
                                        ", %d images placed, %d intact" % (len(manifest), intact) if manifest else ""),
             "",
             "| tool / mode | median s | MB/s | rate ÷ reading | wall ÷ foremost | peak RSS MiB | intact byte-exact | files | MB written |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        wall = statistics.median(r.walls)
        lines.append("| %s | %.2f | %.0f | %.2f | %s | %.1f | %s | %s | %s |" % (
            r.label, wall, size / 1e6 / wall, cat / wall,
            "%.2f" % (wall / fm_wall) if fm_wall else "–",
            r.rss / 1024,
            "%d/%d" % (r.found, r.expected) if r.expected is not None and manifest else "–",
            r.files if r.files is not None else "–",
            "%.1f" % (r.bytes / 1e6) if r.bytes is not None else "–"))
    def median_of(label):
        found = [r for r in rows if r.label == label]
        return statistics.median(found[0].walls) if found else None

    def compare(text, label, base):
        d, q = median_of(label), median_of(base)
        if d is not None and q is not None:
            lines.append("")
            lines.append("%s: %+.1f %%" % (text, (d / q - 1) * 100))

    compare("Default progress output vs -q (Any)", "Salvora Any, default output", "Salvora Any")
    compare("--bar to a file (plain lines) vs -q (Any)", "Salvora Any, --bar to a file", "Salvora Any")
    compare("--bar on a terminal vs -q on a terminal (Any, both under script)",
            "Salvora Any --bar, on a terminal", "Salvora Any -q, on a terminal")
    e01 = [r for r in rows if r.label.endswith("from E01")]
    raw_any = [r for r in rows if r.label == "Salvora Any"]
    if e01 and raw_any:
        lines.append("")
        lines.append("Salvora Any from the E01 file: %.2f × the rate over the raw image" % (
            statistics.median(raw_any[0].walls) / statistics.median(e01[0].walls)))
    return lines


def sparse_check(args, prog):
    """Peak RSS on the 1 GiB-class input and on an 8 GiB sparse file that
    holds the same bytes at its start: memory must not grow with the input."""
    src = os.path.join(args.data, "mixed.bin")
    sparse = os.path.join(args.data, "sparse8g.bin")
    if not os.path.exists(sparse) or os.path.getsize(sparse) != 8 << 30:
        subprocess.run(["truncate", "-s", "0", sparse], check=True)
        subprocess.run(["dd", "if=" + src, "of=" + sparse, "bs=4M", "conv=notrunc", "status=none"], check=True)
        subprocess.run(["truncate", "-s", "8G", sparse], check=True)
    work = os.path.join(args.data, "work")
    lines = ["", "### Memory against input size (one run each)", "",
             "| input | cat s | Salvora Any -q s | Salvora peak RSS MiB |", "|---|---:|---:|---:|"]
    for label, path in (("mixed.bin", src), ("sparse8g.bin (mixed.bin + 7 GiB hole)", sparse)):
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        cat, _ = timed(["cat", path], work, os.devnull)
        wall, rss = timed([prog, "-q", path, os.path.join(work, "img.jpg")], work, os.devnull)
        lines.append("| %s | %.2f | %.2f | %.1f |" % (label, cat, wall, rss / 1024))
    shutil.rmtree(work, ignore_errors=True)
    return lines


def machine():
    def sh(cmd):
        try:
            return subprocess.run(cmd, shell=True, capture_output=True, text=True).stdout.strip()
        except OSError:
            return "?"
    return ["Machine: %s, %s cores, %s GiB RAM, %s %s; storage: %s" % (
                sh("lscpu | sed -n 's/^Model name: *//p' | head -1"), os.cpu_count(),
                sh("awk '/MemTotal/ {printf \"%.0f\", $2/1048576}' /proc/meminfo"),
                platform.system(), platform.release(), sh("df -h --output=source,fstype . | tail -1")),
            "Load average at start: %s" % sh("cut -d' ' -f1-3 /proc/loadavg"),
            "Salvora commit: %s" % sh("git -C %s rev-parse --short HEAD" % os.path.dirname(os.path.abspath(__file__))),
            "Peers: foremost %s, recoverjpeg %s, photorec %s" % (
                sh("dpkg-query -W -f='${Version}' foremost"), sh("dpkg-query -W -f='${Version}' recoverjpeg"),
                sh("dpkg-query -W -f='${Version}' testdisk"))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench-data", "1G"))
    ap.add_argument("--prog", required=True, help="Salvoracmd, or the benchmark's driver")
    ap.add_argument("--dots", action="store_true", help="the program prints progress without -q")
    ap.add_argument("--bar", action="store_true", help="the program has --bar (rows on noheaders)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--inputs", default="noheaders,mixed,pages")
    ap.add_argument("--peers", default="foremost,recoverjpeg,photorec")
    ap.add_argument("--sparse", action="store_true", help="also the 8 GiB sparse memory check")
    ap.add_argument("--e01", help="an Expert Witness file of mixed.bin, timed beside it")
    ap.add_argument("--out", help="also write the report to this file")
    args = ap.parse_args()
    args.peers = [p for p in args.peers.split(",") if p]
    lines = machine() + ["Program: %s; %d rounds" % (os.path.basename(args.prog), args.runs)]
    for name in args.inputs.split(","):
        size, rows, manifest = run_input(name, args, os.path.abspath(args.prog), args.dots)
        lines += table(name, size, rows, manifest)
    if args.sparse:
        lines += sparse_check(args, os.path.abspath(args.prog))
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    sys.exit(main())
