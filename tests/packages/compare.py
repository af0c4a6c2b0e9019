#!/usr/bin/env python3
"""The same tables through the program, the R package and the Python
package under one seed: the same JSON figures, bit for bit.

  compare.py PROGRAM RLIB   exit 0, or 1 with each difference on a line

The program runs the cases of tests/packages/cases.sh; the R package
(installed in RLIB) the same cases as r/tests/testthat/helper-cases.R
has them, and the Python package (built in place in python/) as
python/tests/test_mcspectra.py has them. Only the table's name and the
times are left out of the comparison (and the classic file's spectra'
names, which the packages give and the program's object has not)."""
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
    out = subprocess.run([os.path.join(TOP, "tests/packages/cases.sh"),
                          program], cwd=TOP, check=True,
                         capture_output=True, text=True).stdout
    return {o["case"]: o["output"] for o in map(json.loads, out.splitlines())}


def from_r(rlib):
    helper = os.path.join(TOP, "r/tests/testthat/helper-cases.R")
    code = ("suppressMessages(library(mcspectra));"
            "source(%r);"
            "cs <- package_cases();"
            "for (n in names(cs)) cat(sprintf('{\"case\": \"%%s\", "
            "\"output\": %%s}\\n', n, cs[[n]]$json))") % helper
    env = dict(os.environ, R_LIBS=os.path.abspath(rlib))
    out = subprocess.run(["Rscript", "-e", code], env=env, check=True,
                         capture_output=True, text=True).stdout
    return {o["case"]: o["output"] for o in map(json.loads, out.splitlines())}


def main():
    program, rlib = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(TOP, "python"))
    sys.path.insert(0, os.path.join(TOP, "python/tests"))
    import test_mcspectra as py  # the Python package's cases
    want = from_program(program)
    got_r = from_r(rlib)
    faults = []
    if not sorted(want) == sorted(py.CASES) == sorted(got_r):
        faults.append("the cases differ between the program and the packages")
    for case in sorted(want):
        base = figures(want[case], case)
        got_py = figures(py.CASES[case]().to_dict(), case)
        if got_py != base:
            faults.append("%s: Python differs from the program" % case)
        if case not in got_r or figures(got_r[case], case) != base:
            faults.append("%s: R differs from the program" % case)
    for f in faults:
        print(f)
    print("packages: %d cases, %d faults" % (len(want), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
