#!/usr/bin/env python3
"""The engine's rooms keep their order, and the programs see only its face.

Rooms, lowest first: face (the words every room shares and all a program may
include), input, volumes, output, jpeg, report, sqlite, run. A room includes headers of
its own and of the rooms below it, never of one above. cmd/, gui/, the bench
driver and the fuzz targets that drive whole runs include only face headers
of the engine. Exits 1 and names every include that breaks a rule.
"""
import pathlib
import re
import sys

ROOMS = ["face", "input", "volumes", "output", "jpeg", "report", "sqlite", "run"]
# Programs and drivers that reach the engine only through its face.
FACE_ONLY = ["cmd", "gui", "bench/bench_driver.cpp", "fuzz/FuzzEvidence.cpp", "fuzz/FuzzResume.cpp"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def sources(path):
    if path.is_file():
        return [path]
    return sorted(p for p in path.rglob("*") if p.suffix in (".h", ".cpp"))


def main(root):
    engine = root / "engine"
    room_of = {}
    for room in ROOMS:
        for header in (engine / room).glob("*.h"):
            if header.name in room_of:
                print(f"{header.name}: declared in {room_of[header.name]}/ and {room}/; header names must be unique")
                return 1
            room_of[header.name] = room
    stray = sorted(p.name for p in engine.glob("*.h")) + sorted(p.name for p in engine.glob("*.cpp"))
    problems = [f"engine/{name}: lies in no room" for name in stray]

    for level, room in enumerate(ROOMS):
        for source in sources(engine / room):
            for name in includes(source):
                other = room_of.get(name)
                if other is not None and ROOMS.index(other) > level:
                    problems.append(f"{source.relative_to(root)}: includes {other}/{name}, a room above {room}/")

    for place in FACE_ONLY:
        for source in sources(root / place):
            for name in includes(source):
                other = room_of.get(name)
                if other is not None and other != "face":
                    problems.append(f"{source.relative_to(root)}: includes {other}/{name}; programs include only face/")

    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]))
