#!/usr/bin/env python3
"""Sets a custom size and a counter in the real glimmer, prints two copies to OUT.TXT,
saves with F8 and checks the printed bytes and the datafile."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import row  # noqa: E402


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    with tmuxlib.work_folder("glimmer-sizecounter-") as work, \
            tmuxlib.Tmux(work, "glimmer-sizecounter") as tmux:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(tmuxlib.record("Tickets", ["Raffle", "No. ####", "Spring fair"]))
        with open(os.path.join(work, "gqt.996"), "wb") as f:
            f.write(bytes([4, 0, 0, 3]))  # printer choice 4: OUT.TXT

        tmux.start("%s; sleep 30" % glimmer)
        tmux.wait_for(lambda s: "1 Label " in row(s, 1), "the main screen")

        # F4, Custom Size: 3 lines, 12 wide, 4 lines from top to top.
        tmux.keys("F4", "End", "Enter")
        tmux.wait_for(lambda s: "Lines of Text = 5  Lines" in s, "the custom-size box")
        tmux.keys("3", "Enter", "1", "2", "Enter", "4", "Enter")
        tmux.wait_for(lambda s: "Lines of Text" not in s and row(s, 18)[61:63] == "◄┘",
                      "the box to close with Custom Size marked")

        # F5: Start 98, Interval 2.
        tmux.keys("F5", "9", "8", "Enter", "2", "Enter")
        tmux.wait_for(lambda s: row(s, 25)[62:75] != " Esc to Exit ", "the counter panel to close")

        # F3: two copies of label 1, printed with F10.
        tmux.keys("F3", "Down", "2", "F10")
        tmux.wait_for(lambda s: "Labels to print" not in s and "F10 to Print" not in s,
                      "the print run to end")

        tmux.keys("F8")
        tmux.wait_for(lambda s: "Labels" not in row(s, 1), "the program to end", timeout=10)

        out = tmuxlib.read_file(os.path.join(work, "out.txt"))
        expected = b""
        for value in (98, 100):
            expected += b"Raffle\r\n" + ("No.  %3d" % value).encode() + b"\r\n"
            expected += b"Spring fair\r\n" + b"\r\n"
        if out != expected:
            print("OUT.TXT differs:\n%r\nexpected:\n%r" % (out, expected))
            return 1

        data = tmuxlib.read_file(os.path.join(work, "glimmer.dat"))
        got = tmuxlib.fields(data, 0)
        want = {"width": 12, "lines": 3, "top": 4, "counter_on": 1, "counter_start": 98,
                "counter_interval": 2, "size_flags": (0, 0, 0, 0, 1)}
        if len(data) != tmuxlib.RECORD or got != want:
            print("datafile fields %r, expected %r" % (got, want))
            return 1
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
