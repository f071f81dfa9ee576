#!/usr/bin/env python3
"""Runs the real install from the distribution folder in a shell with a temporary home
directory, takes the default destination and the documentation, then follows the
closing note's commands and starts the installed glimmer and pagevue there."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
SHIPPED = ["glimmer", "glimmer.dat", "pagevue.doc", "pagevue", "buysheet.doc"]
PROGRAMS = {"glimmer", "pagevue"}


class Tmux:
    def __init__(self, workdir):
        self.socket = "glimmer-install-%d" % os.getpid()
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

    def line(self, text):
        self.run("send-keys", "-t", "t", "-l", text)
        self.run("send-keys", "-t", "t", "Enter")

    def screen(self):
        # -J joins lines the terminal wrapped, so a long line is found whole.
        result = self.run("capture-pane", "-p", "-J", "-t", "t", check=False)
        return result.stdout if result.returncode == 0 else ""

    def alternate(self):
        result = self.run("display-message", "-p", "-t", "t", "#{alternate_on}",
                          check=False)
        return result.stdout.strip() == "1"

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


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_installed(dist, label):
    for name in SHIPPED:
        copy = os.path.join(label, name)
        if not os.path.isfile(copy):
            raise AssertionError("%s was not installed" % name)
        if read(copy) != read(os.path.join(dist, name)):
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
    # The terminal's own screen is back, with the note repeated on it.
    shown = tmux.wait_for(lambda s: not tmux.alternate() and "Please read:" in s,
                          "the note on the shell's screen")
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


def main():
    dist = os.environ.get("GLIMMER_DIST", "")
    needed = [os.path.join(dist, name) for name in SHIPPED + ["install"]]
    if shutil.which("tmux") is None or not all(os.path.isfile(p) for p in needed):
        print("tmux or a file of the distribution folder is missing")
        return SKIP

    work = tempfile.mkdtemp(prefix="glimmer-install-")
    home = os.path.join(work, "home")
    os.mkdir(home)
    label = os.path.join(home, "LABEL")
    tmux = Tmux(dist)
    try:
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
        if read(os.path.join(label, "glimmer.dat")) != read(os.path.join(dist, "glimmer.dat")):
            raise AssertionError("quitting glimmer changed the datafile")
        print("ok")
        return 0
    except AssertionError as failure:
        print(failure)
        return 1
    finally:
        tmux.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
