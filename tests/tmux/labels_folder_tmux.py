#!/usr/bin/env python3
"""The real glimmer started from one folder on the labels of another: --dir makes the
folder and works there (the datafile, GQT.996 and OUT.TXT there, nothing where it was
started), GLIMMER_LABELS does the same, -C comes before GLIMMER_LABELS, and the emergency
copy of a run ended from outside lands in the labels folder too."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, check, row  # noqa: E402


def main_screen(s):
    return " Index " in row(s, 1) and "Alt-E Erase" in row(s, 25)


def names(data):
    return [data[k + 247:k + 247 + data[k + 246]].rstrip() for k in range(0, len(data), RECORD)]


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    with tmuxlib.work_folder("glimmer-folder-") as work, \
            tmuxlib.Tmux(work, "glimmer-folder") as tmux:
        started = os.path.join(work, "started-here")
        os.mkdir(started)
        labels = os.path.join(work, "labels")

        # --dir: a folder that is not there yet is made; the dist glimmer has no
        # installed starting datafile, so the question comes.
        tmux.workdir = started
        tmux.start(tmuxlib.keeping_status("%s --dir %s" % (glimmer, labels)))
        tmux.wait_for(lambda s: "Do you want to start a new datafile?" in s, "the question")
        check(os.path.isdir(labels), "the labels folder was not made")
        tmux.keys("y")
        tmux.wait_for(main_screen, "the main screen")
        tmux.type("Ada")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Ada   ", "the name typed")
        tmux.keys("C-p")
        tmux.wait_for(lambda s: "Printer Choice Menu" in s, "the printer menu")
        tmux.keys("4", "Enter")  # the disk file OUT.TXT
        tmux.wait_for(lambda s: "Printer Choice Menu" not in s, "the menu to close")
        tmux.keys("F3")
        tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
        tmux.keys("1", "Enter", "1", "F10")
        tmuxlib.wait_for_file(os.path.join(labels, "out.txt"), lambda d: b"Ada" in d)
        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer ended")
        check(names(tmuxlib.read_file(os.path.join(labels, "glimmer.dat"))) == [b"Ada"],
              "the label saved in the labels folder")
        check(tmuxlib.read_file(os.path.join(labels, "gqt.996"))[0] == 4,
              "the printer choice saved there")
        check(sorted(os.listdir(started)) == [tmuxlib.STATUS_FILE],
              "files where glimmer was started: %r" % os.listdir(started))

        # GLIMMER_LABELS names the folder when --dir does not; -C comes first.
        other = os.path.join(work, "other")
        os.mkdir(other)
        os.remove(os.path.join(started, tmuxlib.STATUS_FILE))
        tmux.start_again(tmuxlib.keeping_status(glimmer), {"GLIMMER_LABELS": labels})
        tmux.wait_for(lambda s: main_screen(s) and row(s, 2)[1:11] == "  1 Ada   ",
                      "the labels of GLIMMER_LABELS")
        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer ended")
        os.remove(os.path.join(started, tmuxlib.STATUS_FILE))
        tmux.start_again(tmuxlib.keeping_status("%s -C %s" % (glimmer, other)),
                         {"GLIMMER_LABELS": labels})
        tmux.wait_for(lambda s: "Do you want to start a new datafile?" in s,
                      "the question in the folder of -C")
        tmux.keys("n")
        check(tmux.exit_status("glimmer") == 0, "glimmer ended")

        # Ended from outside: the emergency copy is written in the labels folder.
        os.remove(os.path.join(started, tmuxlib.STATUS_FILE))
        tmux.start_again(tmuxlib.keeping_status("%s --dir %s" % (glimmer, labels)))
        tmux.wait_for(lambda s: main_screen(s) and row(s, 2)[1:11] == "  1 Ada   ",
                      "the labels again")
        tmux.type("X")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Xda   ", "a change not saved")
        pid = tmux.display("#{pane_pid}")
        child = subprocess.run(["pgrep", "-P", pid, "-x", "glimmer"], capture_output=True,
                               text=True).stdout.split()
        check(len(child) == 1, "the glimmer process under the pane: %r" % child)
        os.kill(int(child[0]), signal.SIGTERM)
        tmux.exit_status("glimmer")
        check(os.path.exists(os.path.join(labels, "glimmer.sav")),
              "no emergency copy in the labels folder: %r" % os.listdir(labels))
        check(sorted(os.listdir(started)) == [tmuxlib.STATUS_FILE],
              "files where glimmer was started: %r" % os.listdir(started))
        print("labels folder: all good")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
