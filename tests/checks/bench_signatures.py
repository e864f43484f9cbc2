#!/usr/bin/env python3
"""Runs the search and evaluation benchmarks and compares their fixed
figures (node counts at fixed depth, evaluation signatures) with the
recorded ones.

The benchmarks print lines `NAME: VALUE UNIT`; a figure whose unit is no
rate (holds neither "/" nor "per") does not depend on the machine, and any
change of it means that the search or the evaluation behaves differently.
A deliberate change records the new value in the same commit.

    bench_signatures.py RECORDED BENCH...
"""
import os
import re
import subprocess
import sys

FIGURE = re.compile(r"^([A-Za-z][^:]*): *(-?[0-9]+)(?: +(.*))?$")


def fixed_figures(program):
    out = subprocess.run([program], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if out.returncode != 0:
        sys.exit("%s ended with status %d:\n%s" % (program, out.returncode, out.stderr))
    figures = {}
    for line in out.stdout.splitlines():
        m = FIGURE.match(line)
        if m and "/" not in (m.group(3) or "") and "per" not in (m.group(3) or ""):
            figures[m.group(1)] = int(m.group(2))
    return figures


def read_recorded(path):
    recorded = {}
    for line in open(path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        bench, name, value = line.split("|")
        recorded.setdefault(bench, {})[name] = int(value)
    return recorded


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    recorded = read_recorded(sys.argv[1])
    faults = 0
    for program in sys.argv[2:]:
        bench = os.path.basename(program)
        if bench.endswith("_pgo"):
            bench = bench[: -len("_pgo")]
        expected = recorded.get(bench)
        if not expected:
            sys.exit("no recorded figures of %s" % bench)
        got = fixed_figures(program)
        for name, value in expected.items():
            if got.get(name) != value:
                print("%s: %s is %s, recorded %d" % (program, name, got.get(name), value))
                faults += 1
        for name in sorted(set(got) - set(expected)):
            print("%s: %s = %d has no recorded value" % (program, name, got[name]))
            faults += 1
        print("%s: %d fixed figures checked" % (os.path.basename(program), len(expected)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
