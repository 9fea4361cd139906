#!/usr/bin/env python3
"""Runs a build's tests once, each case in its own ctest entry, and runs a
failed case again alone, in a fresh process, so that a flaky case is seen and
named rather than hidden:

    run-cases.py --test-dir DIR --ledger tests/flaky.txt [--jobs N] [--budget SECONDS]

- A case that fails and then passes fails the run, unless the flake ledger
  lists it; a listed case that fails twice fails the run.
- A case whose failure broke an invariant (its output holds the mark of
  tests/support/invariant.h) is never run again: its first failure fails the
  run, listed or not.
- A case may print "TESVAR_REPLAY NAME=VALUE" lines: its run again gets them
  in its environment, so a random scenario replays the same moments.
- Before anything runs, every entry must have a TIMEOUT.
- --budget bounds the whole phase: ctest stops starting cases when it is
  spent, and the summary is still printed.

Exit status 0 when every case passed (a listed flake on its second run).
"""
import argparse
import datetime
import json
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

INVARIANT_MARK = "[invariant violated]"
REPLAY = re.compile(r"^TESVAR_REPLAY ([A-Z_][A-Z0-9_]*)=(\S*)\s*$", re.M)


def read_ledger(path):
    """The listed flakes: 'case | first failure | date | cause' lines."""
    listed = {}
    if not path or not os.path.exists(path):
        return listed
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            if len(fields) != 4 or not all(fields):
                raise SystemExit(f"{path}:{number}: a flake needs 'case | first failure | date | cause'")
            try:
                datetime.date.fromisoformat(fields[2])
            except ValueError:
                raise SystemExit(f"{path}:{number}: '{fields[2]}' is no date (YYYY-MM-DD)")
            listed[fields[0]] = fields
    return listed


def entries_without_timeout(test_dir):
    shown = subprocess.run(["ctest", "--test-dir", test_dir, "--show-only=json-v1"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if shown.returncode != 0:
        raise SystemExit("run-cases: ctest could not list the tests:\n" + shown.stderr.decode(errors="replace"))
    tests = json.loads(shown.stdout)["tests"]
    missing = []
    for test in tests:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not props.get("TIMEOUT"):
            missing.append(test["name"])
    return tests, missing


def run_ctest(test_dir, junit, jobs, deadline, regex=None, env=None):
    command = ["ctest", "--test-dir", test_dir, "--output-on-failure", "--output-junit", junit,
               "--test-output-size-failed", "1000000", "-j", str(jobs)]
    if regex:
        command += ["-R", regex]
    if deadline:
        # ctest takes a time of day; a deadline past midnight is the next day's.
        command += ["--stop-time", time.strftime("%H:%M:%S", time.localtime(deadline))]
    if os.path.exists(junit):
        os.remove(junit)
    subprocess.run(command, env=env, check=False)
    return read_junit(junit)


SKIPPED = "skipped"


def read_junit(path):
    """{case: (passed, output)}, passed being SKIPPED for a case that said it
    cannot run here; a case not run otherwise (a fixture failed, the budget
    was spent) did not pass."""
    if not os.path.exists(path):
        return {}
    results = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        out = case.find("system-out")
        status = case.get("status")
        if status == "disabled":
            continue
        skipped = case.find("skipped")
        said = skipped is not None and skipped.get("message") == "SKIP_REGULAR_EXPRESSION_MATCHED"
        results[case.get("name")] = (SKIPPED if said else status == "run",
                                     (out.text or "") if out is not None else "")
    return results


def failure_excerpt(output):
    """A googletest failure with the forty lines after it (a station's
    threads included); for another kind of test its last thirty lines."""
    lines = output.replace("\r", "").splitlines()
    shown = []
    for i, line in enumerate(lines):
        if line.endswith(": Failure") or INVARIANT_MARK in line or line.startswith("case-limit:"):
            shown += lines[i:i + 41]
    if not shown:
        shown = lines[-30:]
    text = "\n".join(shown)
    return text[:20000]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--test-dir", required=True)
    parser.add_argument("--ledger", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--budget", type=float, default=0, help="seconds for the whole phase; 0: none")
    parser.add_argument("--name", default=None, help="what the summary calls this build")
    args = parser.parse_args()
    name = args.name or os.path.basename(os.path.normpath(args.test_dir))
    test_dir = os.path.abspath(args.test_dir)
    ledger = read_ledger(args.ledger)
    deadline = time.time() + args.budget if args.budget else None

    tests, missing = entries_without_timeout(test_dir)
    if missing:
        for test in missing:
            print(f"run-cases: {test} has no TIMEOUT")
        print(f"{name}: 0 passed, {len(missing)} failed")
        return 1
    if not tests:
        print(f"run-cases: {name} has no tests")
        return 1

    temporary = os.path.join(test_dir, "Testing", "Temporary")
    os.makedirs(temporary, exist_ok=True)
    first = run_ctest(test_dir, os.path.join(temporary, "cases.xml"), args.jobs, deadline)
    if not first:
        print(f"run-cases: ctest wrote no results for {name}")
        return 1
    failed = sorted(case for case, (passed, _) in first.items() if not passed)

    verdicts = []  # (case, verdict, first output, second output)
    for case in failed:
        output = first[case][1]
        if INVARIANT_MARK in output:
            verdicts.append((case, "broke an invariant; not run again", output, None))
            continue
        if deadline and time.time() > deadline:
            verdicts.append((case, "failed; no time left to run it again", output, None))
            continue
        env = dict(os.environ)
        env.update(dict(REPLAY.findall(output)))
        print(f"=== {name}: {case} failed; running it again alone", flush=True)
        again = run_ctest(test_dir, os.path.join(temporary, "case-again.xml"), 1, deadline,
                          "^" + re.escape(case) + "$", env)
        passed_again, second = again.get(case, (False, "(not run again)"))
        if not passed_again:
            verdicts.append((case, "failed twice", output, second))
        elif case in ledger:
            verdicts.append((case, "flaky, listed: passed when run again", output, None))
        else:
            verdicts.append((case, "flaky: passed only when run again, and tests/flaky.txt does not list it",
                             output, None))

    bad = [v for v in verdicts if not v[1].startswith("flaky, listed")]
    if verdicts:
        print(f"=== {name}: cases that failed")
        for case, verdict, output, second in verdicts:
            print(f"--- {case}: {verdict}")
            if case in ledger:
                print(f"    listed: {' | '.join(ledger[case][1:])}")
            print(failure_excerpt(output))
            if second:
                print(f"--- {case}, run again:")
                print(failure_excerpt(second))
    skipped = sorted(case for case, (passed, _) in first.items() if passed == SKIPPED)
    for case in skipped:
        reason = [line for line in first[case][1].splitlines() if "SKIPPED" in line or "Skipped" in line]
        print(f"--- {case}: skipped here: {' '.join(reason[:2])[:300]}")
    passed = len(first) - len(bad) - len(skipped)
    print(f"{name}: {passed} passed, {len(bad)} failed, {len(skipped)} skipped")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
