#!/usr/bin/env python3
"""What --whole-files and --by-date cost: the same run with and without
each, side by side, in interleaved rounds (every round runs each row once, in
an order that turns by one each round), so a machine that gets busier or
quieter during the measurement weighs on every row alike. Each row reports
the median wall seconds and the median CPU seconds (user + system) of its
runs, and both as a ratio to the plain row. With --instructions each row
also runs once under callgrind, whose count of instructions does not depend
on what else the machine does. Outputs go to a fresh folder per run (on
/dev/shm when it is there), removed after it. Nothing here is a test.

    python3 bench/phone_cost.py [--program build/Salvoracmd]
                                [--input /work/bench-data/256M/mixed.bin]
                                [--rounds 7] [--report] [--instructions]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROWS = [
    ("plain", []),
    ("--whole-files", ["--whole-files"]),
    ("--by-date", ["--by-date"]),
    ("--whole-files --by-date", ["--whole-files", "--by-date"]),
]


def run_once(program, switches, input_path, scratch, report, instructions=False):
    out = tempfile.mkdtemp(dir=scratch)
    try:
        command = [program, "-q", *switches]
        if instructions:
            command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(out, "cg.out"),
                       "--log-file=" + os.path.join(out, "cg.log"), *command]
        if report:
            command += ["-R", os.path.join(out, "run.xml")]
        command += [input_path, os.path.join(out, "p.jpg")]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode()[-500:]}")
        if instructions:
            with open(os.path.join(out, "cg.log")) as log:
                for line in log:
                    if "Collected :" in line:
                        return int(line.split(":")[-1].strip()), 0, 0
            sys.exit("callgrind said no total")
        files = sum(len(names) for _, _, names in os.walk(out))
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return wall, cpu, files
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/Salvoracmd")
    parser.add_argument("--input", default="/work/bench-data/256M/mixed.bin")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--report", action="store_true", help="every row also writes a report")
    parser.add_argument("--instructions", action="store_true", help="also count each row's instructions (callgrind)")
    args = parser.parse_args()
    program = os.path.realpath(args.program)
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with open(args.input, "rb") as f:  # into the page cache
        while f.read(1 << 24):
            pass
    walls = {name: [] for name, _ in ROWS}
    cpus = {name: [] for name, _ in ROWS}
    files = {}
    for r in range(args.rounds):
        order = ROWS[r % len(ROWS):] + ROWS[:r % len(ROWS)]
        for name, switches in order:
            wall, cpu, n = run_once(program, switches, args.input, scratch, args.report)
            walls[name].append(wall)
            cpus[name].append(cpu)
            files[name] = n
        print(f"round {r + 1}/{args.rounds} done", file=sys.stderr)
    base_wall = statistics.median(walls["plain"])
    base_cpu = statistics.median(cpus["plain"])
    print(f"input: {args.input} ({os.path.getsize(args.input) / 1e6:.0f} MB), {args.rounds} interleaved rounds"
          + (", with a report" if args.report else ""))
    print()
    counts = {}
    if args.instructions:
        for name, switches in ROWS:
            counts[name] = run_once(program, switches, args.input, scratch, args.report, True)[0]
    head = "| run | wall s (median) | wall ÷ plain | CPU s (median) | CPU ÷ plain | files |"
    print(head + (" instructions | instructions ÷ plain |" if counts else ""))
    print("|---|---|---|---|---|---|" + ("---|---|" if counts else ""))
    for name, _ in ROWS:
        wall = statistics.median(walls[name])
        cpu = statistics.median(cpus[name])
        line = f"| {name} | {wall:.2f} | {wall / base_wall:.3f} | {cpu:.2f} | {cpu / base_cpu:.3f} | {files[name]} |"
        if counts:
            line += f" {counts[name]:,} | {counts[name] / counts['plain']:.4f} |"
        print(line)


if __name__ == "__main__":
    main()
