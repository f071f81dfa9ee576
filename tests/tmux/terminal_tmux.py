#!/usr/bin/env python3
"""The real programs on the terminals users have: glimmer and pagevue in an 80 x 24
window (typing, the Alt-X prompt on row 25 in view, the index and counter panels' key
lines on row 25 in view while they are open, paging); glimmer in the C locale
(box drawing through the line-drawing set, no byte of UTF-8 on the wire); NO_COLOR
(no colour at all) beside MONO (its monochrome colours);
TERM=dumb refused with a message; keys typed while the too-small notice is up are
dropped, not carried out unseen."""

import os
import re
import sys
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, check, row  # noqa: E402
import pagevue_common  # noqa: E402


def new_datafile(tmux):
    tmux.wait_for(lambda s: "start a new datafile?" in s, "the missing-datafile question")
    tmux.keys("y")


def main_screen(s):
    return " Index " in row(s, 1) and " Labels " in row(s, 1)


def glimmer_at_80_by_24(glimmer):
    with tmuxlib.work_folder("glimmer-24-") as work, \
            tmuxlib.Tmux(work, "glimmer-24") as tmux:
        tmux.rows = 24
        tmux.start(tmuxlib.keeping_status(glimmer))
        new_datafile(tmux)
        s = tmux.wait_for(lambda s: main_screen(s) and "0 Labels" in row(s, 1),
                          "the main screen, rows 1-24")
        check(len(s.rstrip("\n").split("\n")) == 24, "a pane of 24 rows:\n" + s)
        check("Alt-E Erase" not in s, "row 25 is out of view while typing:\n" + s)

        tmux.type("Hello")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Hello " and "1 Label " in row(s, 1),
                      "the typed name in the index and the count")
        check(tmux.cursor() == (22, 2), "the cursor after the name: %r" % (tmux.cursor(),))

        # Alt-X asks for the target on row 25: it comes into view as the pane's last row.
        tmux.keys("M-x")
        s = tmux.wait_for(lambda s: "Copy Label #  1 to Label" in row(s, 24),
                          "the copy prompt on the last row")
        check(row(s, 1)[1:11] == "  1 Hello ", "rows 2-25 are shown:\n" + s)
        check(tmux.cursor()[1] == 24, "the cursor in the prompt: %r" % (tmux.cursor(),))
        tmux.type("3")
        tmux.wait_for(lambda s: "Copy Label #  1 to Label 3" in row(s, 24), "the target typed")
        tmux.keys("Enter")
        s = tmux.wait_for(lambda s: main_screen(s) and row(s, 4)[1:11] == "  3 Hello ",
                          "rows 1-24 again, label 3 a copy")

        # The index panel keeps its help line on row 25 in view while it is open, though
        # its cursor is hidden and its bar on rows 2-24.
        tmux.keys("Escape")
        s = tmux.wait_for(lambda s: row(s, 24)[1:].startswith(" Keys: \u2191 \u2193 \u2192"),
                          "the index panel's help line on the last row")
        check("to display" in row(s, 24), "the whole help line:\n" + s)
        tmux.keys("Down", "Down")
        time.sleep(0.3)
        s = tmux.screen()
        check(" Keys: " in row(s, 24), "still in view after moving the bar:\n" + s)
        tmux.keys("Escape")
        s = tmux.wait_for(lambda s: main_screen(s) and "Alt-E Erase" not in s,
                          "rows 1-24 again after the index panel")

        # The counter panel's Esc line is on row 25, its cursor in the Start field on
        # row 23.
        tmux.keys("F5")
        s = tmux.wait_for(lambda s: "Esc to Exit" in row(s, 24),
                          "the counter panel's Esc line on the last row")
        check(tmux.cursor() == (68, 22), "the cursor in the Start field: %r" % (tmux.cursor(),))
        tmux.type("7")
        tmux.wait_for(lambda s: "Start= 7" in row(s, 22), "the digit typed, in view")
        tmux.keys("Escape")
        s = tmux.wait_for(lambda s: main_screen(s) and "Esc to Exit" not in s,
                          "rows 1-24 again after the counter panel")
        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer ended")
        data = tmuxlib.read_file(os.path.join(work, "glimmer.dat"))
        names = [data[k + 247:k + 252] for k in range(0, len(data), RECORD)]
        check(names == [b"Hello", b"Hello"], "label 1 and its copy saved: %r" % names)


def pagevue_at_80_by_24():
    session = pagevue_common.Session("pagevue-24")
    try:
        session.rows = 24
        session.start_viewer({})
        s = session.wait_for_page(1, "the first page")
        check(row(s, 1).startswith(pagevue_common.KEY_LINE[:40]), "the key line:\n" + s)
        check(row(s, 2).startswith("\u250c\u2500\u2500"), "the frame's top:\n" + s)
        session.keys("NPage")
        session.wait_for_page(22, "PgDn at 80 x 24")
        session.keys("Down")
        session.wait_for_page(23, "Down at 80 x 24")
        session.keys("Up", "Up")
        session.wait_for_page(21, "Up twice at 80 x 24")
        session.keys("Escape")
        check(session.exit_status("pagevue") == 0, "pagevue ended")
    finally:
        session.close()


def glimmer_in_the_c_locale(glimmer):
    with tmuxlib.work_folder("glimmer-c-") as work, tmuxlib.Tmux(work, "glimmer-c") as tmux:
        wire = os.path.join(work, "wire")
        tmux.start(tmuxlib.keeping_status(glimmer), {"LC_ALL": "C"})
        tmux.run("pipe-pane", "-o", "-t", "t", "cat >> %s" % wire)
        new_datafile(tmux)
        tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the main screen")
        tmux.type("Hello")
        tmux.wait_for(lambda s: "  1 Hello " in row(s, 2), "the name typed")
        rows = ["".join(c[0] for c in r) for r in tmux.coloured_rows()]
        # Double lines are drawn single in the VT100 set.
        check(rows[0].startswith("\u250c\u2500 Index \u2500\u2500\u252c"), "row 1: %r" % rows[0])
        check(rows[1].startswith("\u2502  1 Hello \u2502"), "row 2: %r" % rows[1])
        check(rows[24].startswith("\u2514\u2500"), "row 25: %r" % rows[24])
        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer ended")
        sent = tmuxlib.read_file(wire)
        check(len(sent) > 1000, "the output was captured (%d bytes)" % len(sent))
        high = [b for b in sent if b >= 0x80]
        check(not high, "%d bytes of 80h or more in the C locale" % len(high))


SGR = re.compile(r"(\x1b\[[0-9;]*m)")


def sgr_codes(raw):
    """Every SGR parameter in a capture-pane -e picture."""
    return [int(p) if p else 0 for part in SGR.findall(raw) for p in part[2:-1].split(";")]


def colour_codes(raw):
    """The SGR parameters that set a colour (39 and 49, the terminal's own, do not)."""
    return sorted({n for n in sgr_codes(raw)
                   if 30 <= n <= 38 or 40 <= n <= 48 or 90 <= n <= 97 or 100 <= n <= 107})


def attributes_at(raw_row, text):
    """The attributes (bold 1, reverse 7, ...) in force where `text` begins in a row of a
    capture-pane -e picture, or None when it is not there."""
    active = set()
    for part in SGR.split(raw_row):
        if SGR.fullmatch(part):
            for n in [int(p) if p else 0 for p in part[2:-1].split(";")]:
                if n == 0:
                    active.clear()
                elif n in (22, 27, 25, 24):
                    active.discard(n - 20 if n != 22 else 1)
                elif n not in (39, 49):
                    active.add(n)
        elif text in part:
            return active
    return None


def no_colour(glimmer):
    # NO_COLOR: no colour at all; bold for the bright texts, reverse video for the help
    # line on its light grey.
    with tmuxlib.work_folder("glimmer-nocolor-") as work, \
            tmuxlib.Tmux(work, "glimmer-nocolor") as tmux:
        tmux.start(tmuxlib.keeping_status(glimmer), {"NO_COLOR": "1"})
        new_datafile(tmux)
        tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the main screen")
        raw = tmux.screen(colours=True)
        check(colour_codes(raw) == [], "colours with NO_COLOR: %r" % colour_codes(raw))
        check(set(sgr_codes(raw)) <= {0, 1, 7, 39, 49}, "attributes: %r" % set(sgr_codes(raw)))
        lines = raw.split("\n")
        check(attributes_at(lines[24], "Alt-E Erase") == {7}, "help line: %r" % lines[24])
        check(attributes_at(lines[1], "F2") == {1}, "function key: %r" % lines[1])
        tmux.keys("F8")
        tmux.exit_status("glimmer")

    # The MONO word keeps its monochrome colours: black on light grey, not yellow on blue.
    with tmuxlib.work_folder("glimmer-mono-") as work, \
            tmuxlib.Tmux(work, "glimmer-mono") as tmux:
        tmux.start(tmuxlib.keeping_status(glimmer + " MONO"))
        new_datafile(tmux)
        tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the main screen")
        rows = tmux.coloured_rows()
        help_line = rows[24][13]
        check(help_line[1:] == (30, 47), "help line colours with MONO: %r" % (help_line,))
        f2 = "".join(c[0] for c in rows[1]).index("F2")
        check(rows[1][f2][1:] == (93, 40), "function key with MONO: %r" % (rows[1][f2],))
        tmux.keys("F8")
        tmux.exit_status("glimmer")

    session = pagevue_common.Session("pagevue-nocolor")
    try:
        session.start_viewer({"NO_COLOR": "1"})
        session.wait_for_page(1, "the first page")
        raw = session.screen(colours=True)
        check(colour_codes(raw) == [], "pagevue's colours with NO_COLOR: %r" % colour_codes(raw))
        lines = raw.split("\n")
        check(attributes_at(lines[0], pagevue_common.KEY_LINE[:10]) == {1},
              "key line in bold (its yellow): %r" % lines[0])
        session.keys("Escape")
        session.exit_status("pagevue")
    finally:
        session.close()


def dumb_terminal(glimmer):
    with tmuxlib.work_folder("glimmer-dumb-") as work, \
            tmuxlib.Tmux(work, "glimmer-dumb") as tmux:
        tmux.start(tmuxlib.keeping_status("env TERM=dumb %s" % glimmer))
        check(tmux.exit_status("glimmer") == 1, "exit status 1 on a dumb terminal")
        s = tmux.screen()
        # The message is wider than the pane: it wraps onto the next row.
        check("glimmer: This program needs a terminal that can move its cursor; TERM=dumb "
              "cannot." in s.replace("\n", ""), "the message:\n" + s)
        check(os.listdir(work) == [tmuxlib.STATUS_FILE], "nothing written: %r" % os.listdir(work))


def keys_under_the_notice(glimmer):
    with tmuxlib.work_folder("glimmer-small-") as work, \
            tmuxlib.Tmux(work, "glimmer-small") as tmux:
        tmux.start(tmuxlib.keeping_status(glimmer))
        new_datafile(tmux)
        tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the main screen")
        tmux.run("resize-window", "-t", "t", "-x", "60", "-y", "20")
        tmux.wait_for(lambda s: "Please make the terminal at least" in row(s, 1), "the notice")
        tmux.type("W")
        tmux.keys("F8")
        time.sleep(0.5)
        check(not os.path.exists(os.path.join(work, tmuxlib.STATUS_FILE)),
              "F8 under the notice did not end glimmer")
        check(not os.path.exists(os.path.join(work, "glimmer.dat")), "nor save")
        tmux.run("resize-window", "-t", "t", "-x", "80", "-y", "25")
        s = tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the screen back")
        check("0 Labels" in row(s, 1) and row(s, 2)[1:11] == "  1 ------",
              "the W was not typed:\n" + s)
        tmux.type("Z")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Z     ", "keys work again")
        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer ended")


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    glimmer_at_80_by_24(glimmer)
    pagevue_at_80_by_24()
    glimmer_in_the_c_locale(glimmer)
    no_colour(glimmer)
    dumb_terminal(glimmer)
    keys_under_the_notice(glimmer)
    print("terminals: all good")
    return 0


if __name__ == "__main__":
    tmuxlib.run(main)
