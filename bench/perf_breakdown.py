#!/usr/bin/env python3
"""Splits a perf recording of one Salvora run into what the engine was doing.

  perf record -g -o perf.data -- Salvoracmd -q ...
  perf script -i perf.data -F ip,sym | bench/perf_breakdown.py

Each sample is put under the innermost engine function on its stack (the
stack is read from the sampled instruction outwards), so time spent in the
C library or the kernel on behalf of, say, the output file counts as the
output file's. Prints each activity's share of all samples and, within it,
the functions the samples were in.
"""

import collections
import sys

# Innermost match wins; the names are those of engine/ and cmd/.
ACTIVITIES = [
    ("ImageDecodes", "decode check (in memory)"),
    ("ImageFileDecodes", "decode check (from file)"),
    ("OutputFile::FlushBuffer", "output: write to file"),
    ("OutputFile::Finish", "output: write to file"),
    ("OutputFile::Create", "output: create file"),
    ("OutputFile::Discard", "output: discard"),
    ("OutputFile::~OutputFile", "output: close"),
    ("OutputFile::Write", "output: copy into buffer"),
    ("SegmentedReader::LoadMore", "walk: read input"),
    ("SegmentedReader::", "walk: reader"),
    ("WalkImage", "walk: marker walk"),
    ("IdentityOfPath", "extract: stat of output name"),
    ("OutputName", "extract: output name"),
    ("ExtractImage", "extract: other"),
    ("ScanWindow::View", "search: read input"),
    ("FindHeader", "search: find header"),
    ("SearchHeader", "search: other"),
    ("ConsoleProgress", "progress hook"),
    ("ReportProgress", "progress hook"),
    ("RunExtraction", "run: other"),
    ("main", "start-up and exit inside main"),
]


def activity(frames):
    for sym in frames:
        for key, name in ACTIVITIES:
            if sym.startswith(key) or ("::" not in key and sym == key):
                return name
    return "process start and exit (loader, libraries)"


def samples(lines):
    frames = []
    for line in lines:
        line = line.rstrip("\n")
        if not line.strip():
            if frames:
                yield frames
            frames = []
            continue
        if not line.startswith((" ", "\t")):
            if frames:
                yield frames
            frames = []
            continue
        parts = line.split(None, 1)
        sym = parts[1] if len(parts) > 1 else "?"
        sym = sym.split("+0x")[0].split("(")[0].strip() or "?"
        frames.append(sym)
    if frames:
        yield frames


def main():
    by_activity = collections.Counter()
    leaves = collections.defaultdict(collections.Counter)
    total = 0
    for frames in samples(sys.stdin):
        total += 1
        name = activity(frames)
        by_activity[name] += 1
        leaves[name][frames[0]] += 1
    if not total:
        sys.exit("no samples")
    print("%d samples" % total)
    for name, n in by_activity.most_common():
        top = ", ".join("%s %.0f%%" % (leaf, 100 * k / n) for leaf, k in leaves[name].most_common(4))
        print("%6.1f%%  %-42s  %s" % (100 * n / total, name, top))


if __name__ == "__main__":
    main()
