#!/usr/bin/env python3
"""The same tables through the program, the R package and the Python
package under one seed: the same JSON figures, bit for bit.

  compare.py PROGRAM RLIB   exit 0, or 1 with each difference on a line

The program runs the cases of tests/packages/cases.sh; the R package
(installed in RLIB) the same cases as r/tests/testthat/helper-cases.R
has them, and the Python package (built in place in python/) as
python/tests/test_mcspectra.py has them. Only the table's name and the
times are left out of the comparison (and the classic file's spectra'
names, which the packages give and the program's object has not); of
many comparisons, the packages' lines are the program's TSV cell for
cell but its run column (the fingerprint of the file's bytes)."""
import json
import os
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))


def figures(obj, case):
    obj = json.loads(json.dumps(obj))
    obj.pop("file", None)
    obj.pop("seconds", None)
    if isinstance(obj.get("exact"), dict):
        obj["exact"].pop("seconds", None)
    if case.startswith("classic") and \
            obj.get("spectra") == ["column 1", "column 2"]:
        del obj["spectra"]
    return obj


def from_program(program):
    """The program's objects, and its TSV lines of many comparisons as
    lists of cells, run column left out."""
    out = subprocess.run([os.path.join(TOP, "tests/packages/cases.sh"),
                          program], cwd=TOP, check=True,
                         capture_output=True, text=True).stdout
    objects, lines = {}, {}
    for o in map(json.loads, out.splitlines()):
        if "tsv" in o:
            rows = [r.split("\t") for r in o["tsv"].splitlines()]
            run = rows[0].index("run")
            lines[o["case"]] = [r[:run] + r[run + 1:] for r in rows]
        else:
            objects[o["case"]] = o["output"]
    return objects, lines


def from_r(rlib):
    helper = os.path.join(TOP, "r/tests/testthat/helper-cases.R")
    code = ("suppressMessages(library(mcspectra));"
            "source(%r);"
            "cs <- package_cases();"
            "for (n in names(cs)) cat(sprintf('{\"case\": \"%%s\", "
            "\"output\": %%s}\\n', n, cs[[n]]$json));"
            "ms <- compare_cases();"
            "for (n in names(ms)) {f <- as_cells(ms[[n]]);"
            "cat('#', n, '\\n', sep = '');"
            "cat(paste(names(f), collapse = '\\t'), '\\n', sep = '');"
            "cat(do.call(paste, c(unname(as.list(f)), sep = '\\t')),"
            "sep = '\\n')}") % helper
    env = dict(os.environ, R_LIBS=os.path.abspath(rlib))
    out = subprocess.run(["Rscript", "-e", code], env=env, check=True,
                         capture_output=True, text=True).stdout
    objects, lines, case = {}, {}, None
    for line in out.splitlines():
        if line.startswith("{"):
            o = json.loads(line)
            objects[o["case"]] = o["output"]
        elif line.startswith("#"):
            case = line[1:]
            lines[case] = []
        else:
            lines[case].append(line.split("\t"))
    return objects, lines


def main():
    program, rlib = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(TOP, "python"))
    sys.path.insert(0, os.path.join(TOP, "python/tests"))
    import test_mcspectra as py  # the Python package's cases
    want, want_lines = from_program(program)
    got_r, lines_r = from_r(rlib)
    faults = []
    if not sorted(want) == sorted(py.CASES) == sorted(got_r):
        faults.append("the cases differ between the program and the packages")
    if not sorted(want_lines) == sorted(py.COMPARE_CASES) == sorted(lines_r):
        faults.append("the comparisons' cases differ between the program "
                      "and the packages")
    for case in sorted(want_lines):
        if py.cells(py.COMPARE_CASES[case]()) != want_lines[case]:
            faults.append("%s: Python's lines differ from the program's" % case)
        if lines_r.get(case) != want_lines[case]:
            faults.append("%s: R's lines differ from the program's" % case)
    for case in sorted(want):
        base = figures(want[case], case)
        got_py = figures(py.CASES[case]().to_dict(), case)
        if got_py != base:
            faults.append("%s: Python differs from the program" % case)
        if case not in got_r or figures(got_r[case], case) != base:
            faults.append("%s: R differs from the program" % case)
    for f in faults:
        print(f)
    print("packages: %d cases, %d faults" % (len(want) + len(want_lines),
                                             len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
