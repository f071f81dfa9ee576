#!/usr/bin/env python3
"""Types two labels in the real glimmer (starting a new datafile), pages on to label 4
so that the editing area slides, pages back to label 1, saves with F2 and checks the
datafile written."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, row  # noqa: E402


def cursor_reaches(tmux, where, timeout=10.0):
    """Waits for the terminal cursor to stand at (column, row); the last frame of the
    slide is shown before the command loop places the cursor."""
    return tmuxlib.wait_until(lambda: tmux.cursor() == where, timeout)


def header(screen, r):
    return row(screen, r)[12:54]


def main():
    glimmer = tmuxlib.needed_program("glimmer")

    with tmuxlib.work_folder("glimmer-editor-") as work, \
            tmuxlib.Tmux(work, "glimmer-editor") as tmux:
        tmux.start("%s; sleep 30" % glimmer)
        tmux.wait_for(lambda s: "start a new datafile?" in s, "the missing-datafile question")
        tmux.keys("y")
        tmux.wait_for(lambda s: "0 Labels" in row(s, 1) and "Alt-E Erase" in row(s, 25),
                      "the main screen")

        tmux.type("Alpha")
        tmux.keys("Enter")
        tmux.type("12 Main Street")
        tmux.keys("Enter")
        tmux.type("Caf\u00e9 \u00d1and\u00fa")  # é Ñ ú: code page 437 letters
        tmux.keys("NPage")
        tmux.type("Beta")
        tmux.keys("Enter")
        tmux.type("second")
        tmux.wait_for(lambda s: "2 Labels" in row(s, 1)
                      and header(s, 10).startswith("  2 Beta")
                      and row(s, 11)[12:18] == "second", "two labels typed")

        # On to label 4: label 3 is in the bottom block, label 4 slides in below it.
        tmux.keys("NPage", "NPage")
        s = tmux.wait_for(lambda s: header(s, 2).startswith("  2 Beta")
                          and header(s, 18).startswith("  4 Name"), "the slide to label 4")
        if not header(s, 10).startswith("  3 Name") or row(s, 3)[12:18] != "second":
            print("after the slide:\n" + s)
            return 1
        if not cursor_reaches(tmux, (17, 18)):
            print("cursor at %r after the slide, expected (17, 18)" % (tmux.cursor(),))
            return 1

        # Back to label 1: the area slides back down.
        tmux.keys("PPage", "PPage", "PPage")
        tmux.wait_for(lambda s: header(s, 2).startswith("  1 Alpha"), "the slide back")
        if not cursor_reaches(tmux, (17, 2)):
            print("cursor at %r after sliding back, expected (17, 2)" % (tmux.cursor(),))
            return 1
        s = tmux.wait_for(lambda s: "Size of Label#   1" in row(s, 13), "label 1's information")
        if row(s, 3)[12:26] != "12 Main Street" or row(s, 4)[12:22] != "Caf\u00e9 \u00d1and\u00fa":
            print("label 1 after sliding back:\n" + s)
            return 1
        if not header(s, 10).startswith("  2 Beta") or not header(s, 18).startswith("  3 Name"):
            print("after sliding back:\n" + s)
            return 1

        tmux.keys("F2")
        data = tmuxlib.wait_for_file(os.path.join(work, "glimmer.dat"),
                                     lambda data: len(data) == 2 * RECORD)
        if len(data) != 2 * RECORD:
            print("datafile of %d bytes, expected two records" % len(data))
            return 1

        stamp = tmuxlib.today_stamp()
        want = [("Alpha", ["12 Main Street", "Caf\u00e9 \u00d1and\u00fa"]), ("Beta", ["second"])]
        for k, (name, lines) in enumerate(want):
            rec = data[k * RECORD:(k + 1) * RECORD]
            expected = b"".join(tmuxlib.text(40, line) for line in (lines + [""] * 6)[:6])
            expected += tmuxlib.text(29, name) + tmuxlib.text(8, stamp)
            if rec[:285] != expected:
                print("record %d is %r, expected %r" % (k + 1, rec[:285], expected))
                return 1
            f = tmuxlib.fields(data, k)
            if (f["width"], f["lines"], f["top"], f["size_flags"]) != (35, 5, 6, (0, 1, 0, 0, 0)):
                print("record %d has size fields %r" % (k + 1, f))
                return 1

        tmux.keys("C-q")
        tmux.wait_for(lambda s: "Quit Glimmerquist?" in s, "the quit box")
        tmux.keys("Enter")
        tmux.wait_for(lambda s: "Thank you" not in s and "Alt-E" not in s, "the program to end")
        print("ok")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
