#!/usr/bin/env python3
"""The folders' includes follow the layers: each folder includes only its own headers
and those of the folders below it. A folder not named here fails the check, so a new
folder is placed in the layers when it is made."""

import os
import re
import sys

# Each folder and the folders it may include from (its own is always allowed).
LAYERS = {
    # The result types every layer reports failures with.
    "base": set(),
    "console": {"base"},
    "dos": {"base"},
    "labels": {"base", "dos"},
    # The label-product database, the cells of a run, the printer set-up file.
    "stock": {"base", "dos"},
    # PDF output: the console's code page 437 glyph table only.
    "pdf": {"base", "console"},
    "printrun": {"base", "labels", "dos", "pdf", "stock"},
    "screen": {"base", "printrun", "stock", "labels", "console", "dos"},
    "editor": {"base", "screen", "printrun", "stock", "labels", "console", "dos"},
    "index": {"base", "screen", "printrun", "stock", "labels", "console", "dos"},
    "print": {"base", "screen", "printrun", "stock", "labels", "console", "dos"},
    # Labels in and out as CSV: the console's code page tables only.
    "csv": {"base", "printrun", "stock", "labels", "console", "dos"},
    "glimmer": {"base", "editor", "index", "print", "screen", "csv", "printrun", "stock", "labels",
                "console", "dos"},
    # The printer set-up file gives LPT1 its destination.
    "viewer": {"base", "console", "dos", "pdf", "stock"},
    "install": {"base", "console", "dos"},
    "tools": {"base", "console", "dos"},
}
SOURCE = re.compile(r"\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    faults = []
    for folder in sorted(os.listdir(top)):
        path = os.path.join(top, folder)
        if not os.path.isdir(path) or folder in ("tests", "bench", "fuzz", "build") \
                or folder.startswith((".", "build")):
            continue
        sources = [os.path.join(d, f) for d, _, files in os.walk(path) for f in files
                   if SOURCE.search(f)]
        if not sources:
            continue
        if folder not in LAYERS:
            faults.append("%s/: a folder of code the layers do not name" % folder)
            continue
        allowed = LAYERS[folder] | {folder}
        for source in sources:
            with open(source, encoding="utf-8", errors="replace") as f:
                for used in INCLUDE.findall(f.read()):
                    if used in LAYERS and used not in allowed:
                        faults.append("%s includes %s/" % (os.path.relpath(source, top), used))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
