#!/usr/bin/env python3
"""Starts the real glimmer in an empty folder: the missing-datafile question, Y, a
name typed into label 1, F8, and the two files it leaves; then a second start finds the
label again and Ctrl-Q Enter leaves the files as they were; a third start with the
UTF-8 display word "vgà" runs in the black-and-white colours."""

import os
import sys
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, row  # noqa: E402


def wait_for_file(path):
    tmuxlib.check(tmuxlib.wait_until(lambda: os.path.exists(path)), "%s was not written" % path)


def main():
    glimmer = tmuxlib.needed_program("glimmer")

    with tmuxlib.work_folder("glimmer-newdat-") as work, \
            tmuxlib.Tmux(work, "glimmer-newdat") as tmux:
        done = os.path.join(work, "ended")
        tmux.start("%s; touch %s; sleep 30" % (glimmer, done))
        tmux.wait_for(lambda s: "Error, the datafile GLIMMER.DAT is missing." in row(s, 1)
                      and "Do you want to start a new datafile?  (Y/N)" in row(s, 2),
                      "the missing-datafile question")
        tmux.keys("x")  # not an answer
        time.sleep(0.2)
        assert "(Y/N)" in row(tmux.screen(), 2), tmux.screen()
        tmux.keys("y")
        shown = tmux.wait_for(lambda s: " Index " in row(s, 1) and "0 Labels" in row(s, 1)
                              and "Alt-E Erase" in row(s, 25), "the main screen")
        assert "1.5.3" in row(shown, 1), shown
        assert row(shown, 2)[1:11] == "  1 ------", shown

        tmux.keys("-l", "Ada")
        tmux.wait_for(lambda s: "1 Label " in row(s, 1) and row(s, 2)[1:11] == "  1 Ada   ",
                      "the name in the index and the count")
        tmux.keys("F8")
        wait_for_file(done)
        assert not os.path.exists(os.path.join(work, "GLIMMER.DAT"))
        with open(os.path.join(work, "glimmer.dat"), "rb") as f:
            data = f.read()
        assert len(data) == RECORD, len(data)
        assert data[246] == 29 and data[247:276] == b"Ada".ljust(29), data[246:276]
        assert data[285:291] == bytes([35, 0, 5, 0, 6, 0]), data[285:291]
        with open(os.path.join(work, "gqt.996"), "rb") as f:
            assert f.read() == bytes([1, 0, 0, 3])
        leftovers = [n for n in os.listdir(work) if n not in ("glimmer.dat", "gqt.996", "ended")]
        assert not leftovers, leftovers

        # A second start finds the label; Ctrl-Q Enter keeps the files as they were.
        os.remove(done)
        tmux.start_again("%s; touch %s; sleep 30" % (glimmer, done))
        tmux.wait_for(lambda s: "1 Label " in row(s, 1) and row(s, 2)[1:11] == "  1 Ada   ",
                      "the label loaded again")
        tmux.keys("-l", "X")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Xda   ", "the changed name")
        tmux.keys("C-q")
        tmux.wait_for(lambda s: " Quit Glimmerquist? " in s, "the quit box")
        tmux.keys("Enter")
        wait_for_file(done)
        with open(os.path.join(work, "glimmer.dat"), "rb") as f:
            assert f.read() == data

        # The display word arrives as UTF-8: "vgà" upper-cases to VGA, the black-and-white
        # colours (the help line black on light grey instead of yellow on blue).
        os.remove(done)
        tmux.start_again("%s vg\u00e0; touch %s; sleep 30" % (glimmer, done))
        tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the main screen in VGA")
        coloured = tmux.screen(colours=True).split("\n")[24]
        assert "\x1b[30m\x1b[47m  Alt-E Erase" in coloured, repr(coloured)
        tmux.keys("F8")
        wait_for_file(done)
        with open(os.path.join(work, "gqt.996"), "rb") as f:
            assert f.read() == bytes([1, 1, 1, 2])
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
