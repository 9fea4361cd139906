#!/usr/bin/env python3
"""Runs one test case with a time limit that shows why it hung.

    case-limit.py --limit SECONDS -- COMMAND [ARG...]

The case writes through a pipe of this wrapper's: a process it leaves behind
on purpose (Wine's server, its desktop and services, which stay for the next
case) keeps the pipe, and ctest, reading its own, would wait for them.

Past the limit it prints the threads of every process the case started (a
Windows program's through Wine's debugger, a native one's through gdb),
ends them all, and exits 124. ctest's own TIMEOUT, set a little higher,
stays the backstop; killed by it, a case would print nothing of its threads.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import uuid

TOKEN = "TESVAR_CASE_TOKEN"
LIMIT_EXIT = 124


def processes_of(token):
    """Every process that inherited this case's token, Wine's too: a Windows
    program started with a console of its own leaves the process group."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"{TOKEN}={token}".encode() in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            continue
    return pids


def run_for_output(command, seconds):
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=seconds)
        return done.stdout.decode("utf-8", "replace")
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"({' '.join(command[:2])} gave nothing: {error})\n"


def without_system_threads(text):
    """Wine's own services and desktop wait as they always do: their threads
    would only bury the case's."""
    kept, keep = [], True
    for line in text.splitlines():
        if line.startswith("Backtracing for thread"):
            keep = "\\windows\\system32\\" not in line.lower()
        if keep:
            kept.append(line)
    return "\n".join(kept)


def describe_threads(command, token):
    if os.path.basename(command[0]).startswith("wine"):
        # Every Windows process of the prefix: the case's and the stations it
        # started; the prefix's own services are few and short.
        text = without_system_threads(run_for_output(["winedbg", "--command", "backtrace all"], 60))
    elif shutil.which("gdb"):
        text = ""
        for pid in processes_of(token):
            text += f"--- process {pid}\n" + run_for_output(
                ["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"], 60)
    else:
        text = "(gdb is not installed: no threads to show)\n"
    lines = text.splitlines()
    if len(lines) > 600:
        lines = lines[:600] + [f"... {len(lines) - 600} more lines"]
    return "\n".join(lines)


def end_all(child, token):
    for _ in range(3):
        pids = processes_of(token)
        if child.poll() is None:
            pids.append(child.pid)
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.5)


def copy_output(pipe):
    out = sys.stdout.buffer
    for chunk in iter(lambda: pipe.read1(65536), b""):
        out.write(chunk)
        out.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=float, required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    token = uuid.uuid4().hex
    env = dict(os.environ, **{TOKEN: token})
    try:
        child = subprocess.Popen(command, env=env, start_new_session=True, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as error:
        print(f"case-limit: could not start {command[0]}: {error}", file=sys.stderr)
        return 127
    relay = threading.Thread(target=copy_output, args=(child.stdout,), daemon=True)
    relay.start()
    try:
        code = child.wait(timeout=args.limit)
        # What the case wrote before it ended is in the pipe already.
        relay.join(timeout=1.0)
        if code != 0:
            # A case whose checks all passed fails by its exit code alone when
            # it crashed on its way out: the code tells which.
            print(f"case-limit: {' '.join(command)} ended with exit code {code} (0x{code & 0xFFFFFFFF:X})",
                  flush=True)
        return code
    except subprocess.TimeoutExpired:
        pass
    sys.stdout.flush()
    print(f"\ncase-limit: {' '.join(command)} still runs after {args.limit:g} s, its limit; "
          "the threads of what it started:", flush=True)
    print(describe_threads(command, token), flush=True)
    end_all(child, token)
    relay.join(timeout=1.0)
    print(f"case-limit: ended after {args.limit:g} s", flush=True)
    return LIMIT_EXIT


if __name__ == "__main__":
    sys.exit(main())
