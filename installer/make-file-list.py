#!/usr/bin/env python3
"""Writes the WiX include of the installer's files from an assembled station
folder, so that the package holds what the folder holds:

    make-file-list.py <station-dir> <arch x64|x86> <zsystem-readme> <out.wxi>

Everything beside the program goes into the main feature, except ZSystem:
there the package installs only the read-me, and the simulated bench (our
three stand-in libraries and their world file) forms a feature of its own.
Component GUIDs derive from the architecture and the file's path, so they
stay the same from version to version, as upgrades need.
"""
import os
import re
import sys
import uuid
from xml.sax.saxutils import quoteattr

NAMESPACE = uuid.UUID("5c1f0a6e-7d3b-4f52-9e08-3a6b2d4c1e70")
STATION = "."
BENCH_FILES = ["Ordalis.dll", "Brevant.dll", "Olvo.dll", "SimWorld.ini"]


def ident(prefix, relative):
    return prefix + re.sub(r"[^A-Za-z0-9_.]", "_", relative)[-60:] + "_" + uuid.uuid5(NAMESPACE, relative).hex[:8]


def component(arch, relative, source, lines, indent, refs, cid=None):
    # wixl resolves sources relative to the folder it runs in: the station's.
    source = os.path.relpath(source, STATION)
    cid = cid or ident("C_", relative)
    guid = uuid.uuid5(NAMESPACE, arch + "/" + relative)
    win64 = "yes" if arch == "x64" else "no"
    lines.append(f'{indent}<Component Id="{cid}" Guid="{guid}" Win64="{win64}">')
    name = quoteattr(os.path.basename(relative))
    lines.append(f'{indent}  <File Id={quoteattr(ident("F_", relative))} Name={name} Source={quoteattr(source)} KeyPath="yes"/>')
    lines.append(f"{indent}</Component>")
    refs.append(cid)


def walk(arch, station, relative_dir, lines, indent, refs):
    here = os.path.join(station, relative_dir)
    for name in sorted(n for n in os.listdir(here) if not n.startswith(".")):
        relative = os.path.join(relative_dir, name) if relative_dir else name
        path = os.path.join(here, name)
        if os.path.isdir(path):
            if not relative_dir and name == "ZSystem":
                continue
            lines.append(f'{indent}<Directory Id={quoteattr(ident("D_", relative))} Name={quoteattr(name)}>')
            walk(arch, station, relative, lines, indent + "  ", refs)
            lines.append(f"{indent}</Directory>")
        elif not (not relative_dir and name == "Setting.ini"):
            component(arch, relative, path, lines, indent, refs)


def main():
    global STATION
    station, arch, readme, out = sys.argv[1:5]
    STATION = station
    for needed in ["Tesvar.exe", "Setting.ini"] + ["ZSystem/" + f for f in BENCH_FILES]:
        if not os.path.isfile(os.path.join(station, needed)):
            sys.exit(f"make-file-list: {needed} is missing from {station}")
    main_refs, bench_refs, lines = [], [], ["<Include>"]
    walk(arch, station, "", lines, "  ", main_refs)
    lines.append('  <Directory Id="ZSYSTEMDIR" Name="ZSystem">')
    component(arch, "ZSystem/ReadMe.txt", readme, lines, "    ", main_refs)
    for name in BENCH_FILES:
        cid = "Bench_" + name.replace(".", "_")
        component(arch, "ZSystem/" + name, os.path.join(station, "ZSystem", name), lines, "    ", bench_refs, cid)
    lines.append("  </Directory>")
    lines.append("</Include>")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    for suffix, refs in (("main", main_refs), ("bench", bench_refs)):
        with open(out.replace(".wxi", f"-{suffix}.wxi"), "w", encoding="utf-8") as f:
            f.write("<Include>\n" + "".join(f'  <ComponentRef Id="{r}"/>\n' for r in refs) + "</Include>\n")
    print(f"make-file-list: {len(main_refs)} files of the station, {len(bench_refs)} of the simulated bench")


main()
