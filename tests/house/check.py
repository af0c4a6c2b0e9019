#!/usr/bin/env python3
"""The shape of the source tree, checked: every folder of src/ a room with
a row in the README's map, at most 24 source files a folder, at most 500
lines a file and 120 lines a function, and includes that only run down
from room to room, never in a circle.

  check.py SRC README   exit 0, or 1 with each fault on a line
"""
import os
import re
import sys

# The rooms, each with the rooms below it that it may include. A room
# may always include itself.
BELOW = {
    "platform": [],
    "core": ["platform"],
    "stats/rng": ["core", "platform"],
    "stats/tables": ["stats/rng", "core", "platform"],
    "stats/montecarlo": ["stats/tables", "stats/rng", "core", "platform"],
    "stats/sequential": ["stats/montecarlo", "stats/tables", "stats/rng",
                         "core", "platform"],
    "stats/exact": ["stats/montecarlo", "stats/tables", "stats/rng", "core",
                    "platform"],
    "stats/categories": ["stats/exact", "stats/montecarlo", "stats/tables",
                         "stats/rng", "core", "platform"],
    "stats/groups": ["stats/categories", "stats/exact", "stats/montecarlo",
                     "stats/tables", "stats/rng", "core", "platform"],
    "stats/model": ["stats/groups", "stats/categories", "stats/exact",
                    "stats/montecarlo", "stats/tables", "stats/rng", "core",
                    "platform"],
    "stats/compare": ["stats/sequential", "stats/categories", "stats/exact",
                      "stats/montecarlo",
                      "stats/tables", "stats/rng", "core", "platform"],
    "input": ["core", "platform"],
    "input/variants": ["core", "platform"],
    "run/report": ["stats/categories", "stats/montecarlo", "core", "platform"],
    "run/output": ["run/report", "stats/sequential", "stats/compare", "stats/categories",
                   "stats/model",
                   "stats/groups",
                   "stats/exact",
                   "stats/montecarlo", "core", "platform"],
    "run/compare": ["run/output", "input", "stats/compare", "stats/sequential",
                    "stats/categories", "stats/exact", "stats/montecarlo",
                    "stats/tables", "stats/rng", "core", "platform"],
    "run/options": ["run/compare", "input", "input/variants",
                    "stats/sequential", "stats/montecarlo", "stats/rng",
                    "core", "platform"],
    "run": ["run/options", "run/compare", "stats/sequential", "run/output", "run/report", "input", "input/variants",
            "stats/compare", "stats/categories",
            "stats/model",
            "stats/groups",
            "stats/exact", "stats/montecarlo", "stats/tables", "stats/rng",
            "core", "platform"],
    # The engine as a library for the packages: over batch mode's run.
    "engine": ["run", "run/options", "run/compare", "run/output",
               "run/report", "input", "stats/sequential",
               "stats/categories", "stats/model", "stats/groups",
               "stats/exact", "stats/montecarlo", "stats/tables",
               "stats/rng", "core", "platform"],
}
MAX_FILES, MAX_LINES, MAX_FUNCTION = 24, 500, 120
SOURCE = (".h", ".cpp")

faults = []


def room_of(path):
    """The room of a path below src/: its folder."""
    return os.path.dirname(path).replace(os.sep, "/")


def functions(lines):
    """(name, first line, length) of each function defined at the file's
    outer level or a namespace's: a signature that starts at the margin
    and whose line, or one of the next few, ends in '{', to the closing
    '}' at the margin."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        starts = (line[:1] not in (" ", "\t", "#", "/", "}", "")
                  and "(" in line
                  and not re.match(r"(namespace|struct|class|enum|union|"
                                   r"extern|template|typedef|using)\b", line)
                  and "=" not in line.split("(")[0])
        if not starts:
            i += 1
            continue
        body = None
        for k in range(i, min(i + 8, len(lines))):
            tail = lines[k].rstrip()
            if tail.endswith(";") or (k > i and lines[k][:1] not in (" ", "\t")):
                break
            if tail.endswith("{"):
                body = k
                break
        if body is None:
            i += 1
            continue
        end = body
        while end < len(lines) and not lines[end].startswith("}"):
            end += 1
        name = re.search(r"([\w:~]+)\s*\(", line)
        out.append((name.group(1) if name else "?", i + 1, end - i + 1))
        i = end + 1
    return out


def main():
    src, readme = sys.argv[1], sys.argv[2]
    rooms = set()
    for dirpath, dirnames, filenames in os.walk(src):
        rel = os.path.relpath(dirpath, src).replace(os.sep, "/")
        files = [f for f in filenames if f.endswith(SOURCE)]
        if rel == ".":
            if files:
                faults.append(f"src/: {len(files)} source files outside a room")
            continue
        if files:
            rooms.add(rel)
        if len(files) > MAX_FILES:
            faults.append(f"src/{rel}: {len(files)} source files "
                          f"(at most {MAX_FILES})")
        for name in files:
            path = os.path.join(dirpath, name)
            text = open(path, encoding="utf-8", errors="replace").read()
            lines = text.split("\n")
            if len(lines) - 1 > MAX_LINES:
                faults.append(f"src/{rel}/{name}: {len(lines) - 1} lines "
                              f"(at most {MAX_LINES})")
            for fn, at, length in functions(lines):
                if length > MAX_FUNCTION:
                    faults.append(f"src/{rel}/{name}:{at}: {fn}() is {length} "
                                  f"lines (at most {MAX_FUNCTION})")
            for inc in re.findall(r'^#include "([^"]+)"', text, re.M):
                to = room_of(inc)
                if to == rel:
                    continue
                if rel not in BELOW:
                    continue
                if to not in BELOW[rel]:
                    faults.append(f"src/{rel}/{name}: includes {inc}, which is "
                                  f"not below src/{rel}")
    for rel in sorted(rooms):
        if rel not in BELOW:
            faults.append(f"src/{rel}: a room the tree's checks do not know")
    # The README's map: a row a room, and no row for a room that is gone.
    text = open(readme, encoding="utf-8").read()
    mapped = set(re.findall(r"^\| `src/([\w/]+)/` \|", text, re.M))
    for rel in sorted(rooms - mapped):
        faults.append(f"README.md: no row for src/{rel}/ in the map of the tree")
    for rel in sorted(mapped - rooms):
        faults.append(f"README.md: a row for src/{rel}/, which is no room")
    for f in faults:
        print(f)
    print(f"house: {len(rooms)} rooms, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
