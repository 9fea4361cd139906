#!/usr/bin/env python3
"""The test runner's rules, on small ctest projects whose cases fail on
purpose: once, always, or by breaking an invariant."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNNER = os.path.join(ROOT, "tools", "run-cases.py")

# One case of a project: its behaviour by the number of times it has run,
# which it keeps in a file of its own.
CASE = textwrap.dedent("""\
    import os, sys
    state, mode = sys.argv[1], sys.argv[2]
    runs = int(open(state).read()) + 1 if os.path.exists(state) else 1
    open(state, "w").write(str(runs))
    if mode == "pass":
        sys.exit(0)
    if mode == "once":
        if runs == 1:
            print("TESVAR_REPLAY TESVAR_TEST_SEED=4242")
            print("case.cpp:12: Failure")
            sys.exit(1)
        sys.exit(0 if os.environ.get("TESVAR_TEST_SEED") == "4242" else 3)
    if mode == "skip":
        print("[  SKIPPED ] this platform keeps no such thing")
        sys.exit(0)
    if mode == "invariant-once":
        if runs == 1:
            print("case.cpp:20: Failure")
            print("serial 1005 programmed twice [invariant violated] ")
            sys.exit(1)
        sys.exit(0)
    sys.exit(1)
    """)


class Project:
    def __init__(self, root, cases, timeout=True):
        self.dir = root
        script = os.path.join(root, "case.py")
        with open(script, "w") as f:
            f.write(CASE)
        lines = ["cmake_minimum_required(VERSION 3.21)", "project(runner_rules NONE)", "enable_testing()"]
        for name, mode in cases:
            state = os.path.join(root, name + ".runs")
            lines.append(f'add_test(NAME {name} COMMAND "{sys.executable}" "{script}" "{state}" {mode})')
            if timeout:
                lines.append(f"set_tests_properties({name} PROPERTIES TIMEOUT 60)")
            lines.append(f'set_tests_properties({name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\] ")')
        with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["cmake", "-S", root, "-B", os.path.join(root, "build")], check=True,
                       stdout=subprocess.DEVNULL)

    def runs(self, name):
        path = os.path.join(self.dir, name + ".runs")
        if not os.path.exists(path):
            return 0
        with open(path) as f:
            return int(f.read())

    def run(self, ledger_lines=()):
        ledger = os.path.join(self.dir, "flaky.txt")
        with open(ledger, "w") as f:
            f.write("# case | first failure | date | cause\n" + "".join(line + "\n" for line in ledger_lines))
        done = subprocess.run([sys.executable, RUNNER, "--test-dir", os.path.join(self.dir, "build"),
                               "--ledger", ledger, "--jobs", "1", "--name", "runner_rules"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return done.returncode, done.stdout.decode()


def listed(case):
    return f"{case} | case.cpp:12: Failure | 2027-01-03 | made to fail once"


class RunnerRules(unittest.TestCase):
    def project(self, cases, timeout=True):
        folder = tempfile.TemporaryDirectory(prefix="runner-rules-")
        self.addCleanup(folder.cleanup)
        return Project(folder.name, cases, timeout)

    def test_a_case_that_passes_only_when_run_again_fails_the_run_unless_listed(self):
        for ledger, expected in (((), 1), ((listed("once"),), 0)):
            with self.subTest(listed=bool(ledger)):
                project = self.project([("steady", "pass"), ("once", "once")])
                code, out = project.run(ledger)
                self.assertEqual(code, expected, out)
                # Run again alone, with what its first run asked to replay.
                self.assertEqual(project.runs("once"), 2, out)
                self.assertEqual(project.runs("steady"), 1, out)
                self.assertIn("case.cpp:12: Failure", out)
                self.assertIn("runner_rules: 2 passed, 0 failed, 0 skipped" if expected == 0
                              else "runner_rules: 1 passed, 1 failed, 0 skipped", out)

    def test_a_broken_invariant_fails_the_run_at_once_even_when_listed(self):
        project = self.project([("steady", "pass"), ("lot", "invariant-once")])
        code, out = project.run([listed("lot")])
        self.assertEqual(code, 1, out)
        self.assertEqual(project.runs("lot"), 1, out)
        self.assertIn("lot: broke an invariant", out)
        self.assertIn("serial 1005 programmed twice", out)

    def test_a_listed_case_that_fails_twice_fails_the_run(self):
        project = self.project([("broken", "fail")])
        code, out = project.run([listed("broken")])
        self.assertEqual(code, 1, out)
        self.assertEqual(project.runs("broken"), 2, out)
        self.assertIn("broken: failed twice", out)

    def test_an_entry_without_a_time_limit_fails_before_anything_runs(self):
        project = self.project([("steady", "pass")], timeout=False)
        code, out = project.run()
        self.assertEqual(code, 1, out)
        self.assertEqual(project.runs("steady"), 0, out)
        self.assertIn("steady has no TIMEOUT", out)

    def test_a_case_that_says_it_cannot_run_here_is_counted_as_skipped_not_passed(self):
        project = self.project([("steady", "pass"), ("platform", "skip")])
        code, out = project.run()
        self.assertEqual(code, 0, out)
        self.assertEqual(project.runs("platform"), 1, out)
        self.assertIn("platform: skipped here: [  SKIPPED ] this platform keeps no such thing", out)
        self.assertIn("runner_rules: 1 passed, 0 failed, 1 skipped", out)

    def test_a_malformed_ledger_line_is_refused(self):
        project = self.project([("steady", "pass")])
        code, out = project.run(["once | no date"])
        self.assertNotEqual(code, 0, out)
        self.assertIn("flaky.txt:2", out)


if __name__ == "__main__":
    unittest.main()
