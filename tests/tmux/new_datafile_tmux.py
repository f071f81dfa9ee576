#!/usr/bin/env python3
"""Starts the real glimmer in an empty folder: the missing-datafile question, Y, a
name typed into label 1, F8, and the two files it leaves; then a second start finds the
label again and Ctrl-Q Enter leaves the files as they were; a third start with the
UTF-8 display word "vgà" runs in the black-and-white colours."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

RECORD = 303
SKIP = 77


class Tmux:
    def __init__(self, workdir, run_number=1):
        self.socket = "glimmer-newdat-%d-%d" % (os.getpid(), run_number)
        self.workdir = workdir

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True)

    def start(self, command):
        self.run("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c",
                 self.workdir, command)
        self.run("set-option", "-g", "escape-time", "0")

    def keys(self, *keys):
        self.run("send-keys", "-t", "t", *keys)

    def screen(self):
        result = self.run("capture-pane", "-p", "-t", "t", check=False)
        return result.stdout if result.returncode == 0 else ""

    def wait_for(self, predicate, what, timeout=20.0):
        end = time.time() + timeout
        while time.time() < end:
            shown = self.screen()
            if predicate(shown):
                return shown
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.screen()))

    def kill(self):
        self.run("kill-server", check=False)


def row(screen, r):
    rows = screen.split("\n")
    return rows[r - 1] if r - 1 < len(rows) else ""


def wait_for_file(path, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path):
            return
        time.sleep(0.05)
    raise AssertionError("%s was not written" % path)


def main():
    dist = os.environ.get("GLIMMER_DIST", "")
    glimmer = os.path.join(dist, "glimmer")
    if shutil.which("tmux") is None or not os.access(glimmer, os.X_OK):
        print("tmux or the glimmer program is missing")
        return SKIP

    work = tempfile.mkdtemp(prefix="glimmer-newdat-")
    tmux = Tmux(work)
    done = os.path.join(work, "ended")
    try:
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
        tmux.kill()
        tmux = Tmux(work, 2)
        tmux.start("%s; touch %s; sleep 30" % (glimmer, done))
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
        tmux.kill()
        tmux = Tmux(work, 3)
        tmux.start("%s vg\u00e0; touch %s; sleep 30" % (glimmer, done))
        tmux.wait_for(lambda s: "Alt-E Erase" in row(s, 25), "the main screen in VGA")
        coloured = tmux.run("capture-pane", "-e", "-p", "-t", "t").stdout.split("\n")[24]
        assert "\x1b[30m\x1b[47m  Alt-E Erase" in coloured, repr(coloured)
        tmux.keys("F8")
        wait_for_file(done)
        with open(os.path.join(work, "gqt.996"), "rb") as f:
            assert f.read() == bytes([1, 1, 1, 2])
        return 0
    finally:
        tmux.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
