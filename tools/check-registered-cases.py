#!/usr/bin/env python3
"""Checks that a googletest program under Wine holds exactly the cases that
were registered one by one as ctest entries, so that none is never run.

    check-registered-cases.py PROGRAM.exe CASES_FILE...
"""
import subprocess
import sys


def listed_cases(program):
    out = subprocess.run(["wine", program, "--gtest_list_tests"], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=100, check=True)
    cases, suite = set(), None
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            cases.add(suite + line.split("#")[0].strip())
    return cases


def main():
    program, files = sys.argv[1], sys.argv[2:]
    registered = set()
    for name in files:
        with open(name, encoding="utf-8") as f:
            registered |= {line.strip() for line in f if line.strip()}
    listed = listed_cases(program)
    missing, extra = sorted(listed - registered), sorted(registered - listed)
    for case in missing:
        print(f"{case}: in the program but no ctest entry runs it")
    for case in extra:
        print(f"{case}: a ctest entry runs it but the program has no such case")
    print(f"{len(listed)} cases listed, {len(registered)} registered")
    return 1 if missing or extra or not listed else 0


if __name__ == "__main__":
    sys.exit(main())
