#!/usr/bin/env python3
"""Setting.ini as the installer test needs it (UTF-16 files, as installed):

    setting_ini_tool.py previous SHIPPED OUT    the previous version's shape of a shipped file:
                                                no [Production], no records or installation texts
    setting_ini_tool.py edit FILE               this bench's edits: an English title and a comment
    setting_ini_tool.py check-upgraded OLD NEW SHIPPED
        every key of SHIPPED is in NEW; OLD's lines are all in NEW, in their order;
        NEW keeps OLD's encoding (byte-order mark)
    setting_ini_tool.py same-keys A B           A and B hold the same keys with the same values
Exits 1 with the differences when a check fails.
"""
import re
import sys

NEWER_KEYS = re.compile(r"^(IDS_RECORDS|IDS_EXPORT|IDS_SETTINGS_|IDS_DOCTOR_|IDS_NO_FREE_SERIAL|IDS_SERIAL_USED)")


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    return raw, raw.decode("utf-16")


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("utf-16-le") if text.startswith("\ufeff") else text.encode("utf-16"))


def keys(text):
    found, section = {}, None
    for line in text.lstrip("\ufeff").split("\n"):
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and "]" in line:
            section = line[1:line.index("]")].lower()
        elif "=" in line and section is not None:
            key, value = line.split("=", 1)
            found.setdefault((section, key.strip().lower()), value.strip())
    return found


def previous(shipped, out):
    _, text = read(shipped)
    lines, section, kept = text.split("\r\n"), None, []
    for line in lines:
        if line.startswith("[") and "]" in line:
            section = line[1:line.index("]")]
        if section == "Production" or NEWER_KEYS.match(line):
            continue
        kept.append(line)
    write(out, "\r\n".join(kept))


def edit(path):
    _, text = read(path)
    english = text.index("[English]\r\n") + len("[English]\r\n")
    text = text[:english] + "; edited on this bench\r\n" + text[english:]
    text = re.sub(r"(\[English\].*?\r\nIDS_TITLE=)[^\r]*", r"\1Bench 7 station", text, count=1, flags=re.S)
    write(path, text)


def check_upgraded(old_path, new_path, shipped_path):
    old_raw, old = read(old_path)
    new_raw, new = read(new_path)
    problems = []
    if new_raw[:2] != old_raw[:2]:
        problems.append("the byte-order mark changed")
    missing = set(keys(read(shipped_path)[1])) - set(keys(new))
    problems += ["missing [%s] %s" % k for k in sorted(missing)]
    remaining = iter(new.split("\r\n"))
    for line in old.split("\r\n"):
        if not any(line == candidate for candidate in remaining):
            problems.append("old line lost or moved: %r" % line)
            break
    return problems


def same_keys(a_path, b_path):
    a, b = keys(read(a_path)[1]), keys(read(b_path)[1])
    return ["[%s] %s: %r against %r" % (k[0], k[1], a.get(k), b.get(k)) for k in sorted(set(a) | set(b)) if a.get(k) != b.get(k)]


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "previous":
        previous(*args)
        return 0
    if mode == "edit":
        edit(*args)
        return 0
    problems = check_upgraded(*args) if mode == "check-upgraded" else same_keys(*args)
    for p in problems[:20]:
        print(p, file=sys.stderr)
    return 1 if problems else 0


sys.exit(main())
