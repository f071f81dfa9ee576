#!/usr/bin/env python3
"""Runs the real install from the distribution folder in a shell with a temporary home
directory, takes the default destination and the documentation, then follows the
closing note's commands and starts the installed glimmer and pagevue there. Then installs
again while the installed glimmer runs in another terminal: the program is replaced, and
the running one goes on."""

import os
import shlex
import shutil
import stat
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import read_file  # noqa: E402

SHIPPED = ["glimmer", "glimmer.dat", "pagevue.doc", "pagevue", "buysheet.doc"]
PROGRAMS = {"glimmer", "pagevue"}


def check_installed(dist, label):
    for name in SHIPPED:
        copy = os.path.join(label, name)
        if not os.path.isfile(copy):
            raise AssertionError("%s was not installed" % name)
        if read_file(copy) != read_file(os.path.join(dist, name)):
            raise AssertionError("%s differs from the distribution's" % name)
        runnable = bool(os.stat(copy).st_mode & stat.S_IXUSR)
        if runnable != (name in PROGRAMS):
            raise AssertionError("%s: executable bit %s" % (name, runnable))


def install(tmux, dist, label):
    tmux.line("./install")
    tmux.wait_for(lambda s: "Glimmerquist Hard Disk Installation Program" in s
                  and "Enter Destination  C:\\LABEL" in s, "the installer's screen")
    tmux.keys("Enter")
    tmux.wait_for(lambda s: "Install Documentation? (Y/N)" in s, "the documentation question")
    tmux.keys("y")
    tmux.wait_for(lambda s: "Press any key when finished." in s and "Please read:" in s,
                  "the closing note")
    tmux.keys("x")
    # The terminal's own screen is back, with the note repeated on it. The screen may be
    # read just before install ends and the alternate screen goes, so the shell's screen
    # is told by what it lacks: install's last line is not repeated there.
    shown = tmux.wait_for(lambda s: "Please read:" in s
                          and "Press any key when finished." not in s
                          and not tmux.alternate(), "the note on the shell's screen")
    if "Glimmerquist is now in the %s directory.  To run" % label not in shown:
        raise AssertionError("the note does not name %s:\n%s" % (label, shown))
    for row in shown.split("\n"):
        if row.startswith("cd "):
            return row.rstrip()
    raise AssertionError("no cd command in the note:\n%s" % shown)


def run_glimmer(tmux):
    tmux.line("./glimmer")
    shown = tmux.wait_for(lambda s: tmux.alternate() and "Glimmerquist" in s
                          or "Do you want to start a new datafile?" in s or " Index " in s,
                          "glimmer's first screen")
    if "Do you want to start a new datafile?" in shown:
        raise AssertionError("glimmer did not find the installed datafile:\n%s" % shown)
    tmux.wait_for(lambda s: " Index " in s.split("\n")[0], "glimmer's main screen")
    tmux.keys("C-q")
    tmux.wait_for(lambda s: "Quit Glimmerquist?" in s, "the quit box")
    tmux.keys("Enter")
    tmux.wait_for(lambda s: not tmux.alternate(), "glimmer to end")


def run_pagevue(tmux):
    tmux.line("./pagevue")
    shown = tmux.wait_for(lambda s: tmux.alternate() and "Esc" in s, "pagevue's first screen")
    if "missing" in shown.lower():
        raise AssertionError("pagevue did not find its manual:\n%s" % shown)
    tmux.keys("Escape")
    tmux.wait_for(lambda s: not tmux.alternate(), "pagevue to end")


def reinstall_while_running(tmux, dist, label):
    """Runs install again over the product while its glimmer runs in another terminal."""
    with tmuxlib.Tmux(label, "glimmer-running") as running:
        running.start("env HOME=%s ./glimmer" % os.path.dirname(label))
        running.wait_for(lambda s: " Index " in s.split("\n")[0], "the running glimmer")
        tmux.line("cd %s" % shlex.quote(dist))
        tmux.line("./install")
        tmux.wait_for(lambda s: "Enter Destination  C:\\LABEL" in s, "the installer again")
        tmux.keys("Enter")
        shown = tmux.wait_for(lambda s: "Install Documentation? (Y/N)" in s
                              or "Error Transferring Files" in s, "the copies")
        if "Error Transferring Files" in shown:
            raise AssertionError("a running glimmer stopped the reinstall:\n%s" % shown)
        tmux.keys("n")
        tmux.wait_for(lambda s: "Press any key when finished." in s, "the closing note")
        tmux.keys("x")
        tmux.wait_for(lambda s: not tmux.alternate(), "install to end")
        if read_file(os.path.join(label, "glimmer")) != read_file(os.path.join(dist, "glimmer")):
            raise AssertionError("the reinstalled glimmer differs from the distribution's")
        leftovers = sorted(set(os.listdir(label)) - set(SHIPPED) - {"gqt.996"})
        if leftovers:
            raise AssertionError("the reinstall left %r" % leftovers)
        # The running program was not touched: it still answers its keys.
        running.keys("C-q")
        running.wait_for(lambda s: "Quit Glimmerquist?" in s, "the running glimmer's quit box")
        running.keys("Enter")
        running.wait_for(lambda s: not running.alternate(), "the running glimmer to end")


def main():
    dist = os.environ.get("GLIMMER_DIST", "")
    needed = [os.path.join(dist, name) for name in SHIPPED + ["install"]]
    if shutil.which("tmux") is None or not all(os.path.isfile(p) for p in needed):
        raise tmuxlib.Skip("tmux or a file of the distribution folder is missing")

    # The shell starts in the distribution folder; -J joins the lines the terminal
    # wrapped, so a long line is found whole.
    with tmuxlib.work_folder("glimmer-install-") as work, \
            tmuxlib.Tmux(dist, "glimmer-install", join_lines=True) as tmux:
        home = os.path.join(work, "home")
        os.mkdir(home)
        label = os.path.join(home, "LABEL")
        tmux.start("env HOME=%s PS1='$ ' sh" % home)
        tmux.wait_for(lambda s: s.strip().endswith("$"), "the shell")

        cd = install(tmux, dist, label)
        check_installed(dist, label)
        if os.listdir(home) != ["LABEL"]:
            raise AssertionError("the home directory holds %r" % os.listdir(home))

        tmux.line(cd)  # the note's own command
        tmux.line("pwd")
        tmux.wait_for(lambda s: "\n%s\n" % label in s, "the shell in %s" % label)
        run_glimmer(tmux)
        run_pagevue(tmux)
        datafile = "glimmer.dat"
        if read_file(os.path.join(label, datafile)) != read_file(os.path.join(dist, datafile)):
            raise AssertionError("quitting glimmer changed the datafile")
        reinstall_while_running(tmux, dist, label)
        print("ok")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
