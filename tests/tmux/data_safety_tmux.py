#!/usr/bin/env python3
"""The real glimmer keeps the user's labels when it is ended from outside: SIGTERM
writes the emergency copy glimmer.sav and ends as SIGTERM ends a program, the terminal
given back; the next start offers the copy and L loads it, F8 saves it into the
datafile and removes the copy; a closed terminal (SIGHUP) writes the copy as well, and
so do SIGINT, SIGUSR1 and SIGPWR, each beside the copies before it (K or Esc at the
start keeps them). A second glimmer on the same folder is told which process holds it
and ends changing nothing. A datafile another program wrote meanwhile is replaced only
after a question."""

import os
import signal
import sys
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, record, row  # noqa: E402

PID_FILE = "glimmer.pid"


def started(glimmer):
    """A command line that runs glimmer with its process id in PID_FILE (the shell
    execs it) and keeps its exit status."""
    return tmuxlib.keeping_status("sh -c 'echo $$ > %s; exec %s'" % (PID_FILE, glimmer))


def start(tmux, work, glimmer, first=False):
    """Starts glimmer in the session (anew unless first), the files of an earlier run
    that tell its process and status taken away first."""
    for name in (PID_FILE, tmuxlib.STATUS_FILE):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    if first:
        tmux.start(started(glimmer))
    else:
        tmux.start_again(started(glimmer))


def glimmer_pid(work):
    data = tmuxlib.wait_for_file(os.path.join(work, PID_FILE), lambda d: d.strip() != b"")
    return int(data.strip())


def name_of(data, index):
    base = index * RECORD + 247
    return data[base:base + 29].decode("cp437").rstrip()


def main():
    glimmer = tmuxlib.needed_program("glimmer")

    with tmuxlib.work_folder("glimmer-safety-") as work, \
            tmuxlib.Tmux(work, "glimmer-safety") as tmux:
        datafile = os.path.join(work, "glimmer.dat")
        copy = os.path.join(work, "glimmer.sav")
        original = record("", ["first"]) + record("Saved two", ["second"])
        with open(datafile, "wb") as f:
            f.write(original)
        os.utime(datafile, (time.time() - 3600, time.time() - 3600))

        # Typed, then SIGTERM: the copy holds the typed name; the datafile is untouched.
        start(tmux, work, glimmer, first=True)
        tmux.wait_for(lambda s: "2 Labels" in row(s, 1), "the main screen")
        pid = glimmer_pid(work)
        tmux.type("Unsaved")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Unsave", "the typed name in the index")
        os.kill(pid, signal.SIGTERM)
        status = tmux.exit_status("glimmer after SIGTERM")
        tmuxlib.check(status == 128 + signal.SIGTERM, "exit status %d" % status)
        tmuxlib.check(not tmux.alternate(), "the terminal is given back")
        saved = tmuxlib.read_file(copy)
        tmuxlib.check(len(saved) == 2 * RECORD and name_of(saved, 0) == "Unsaved"
                      and name_of(saved, 1) == "Saved two", "glimmer.sav: %r" % saved[:300])
        tmuxlib.check(tmuxlib.read_file(datafile) == original, "the datafile is untouched")

        # The next start offers the copy; L loads it, F8 saves it over the datafile.
        start(tmux, work, glimmer)
        tmux.wait_for(lambda s: "GLIMMER.SAV holds labels that were not saved" in row(s, 1)
                      and "Which one?  (L/K/R)" in s, "the offer of the copy")
        tmux.keys("l")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Unsave" and "2 Labels" in row(s, 1),
                      "the copy's labels")
        tmuxlib.check(tmuxlib.read_file(datafile) == original, "not saved yet")
        tmux.keys("F8")
        tmuxlib.check(tmux.exit_status("glimmer after F8") == 0, "F8 ends with 0")
        data = tmuxlib.read_file(datafile)
        tmuxlib.check(data == saved, "the datafile holds the copy's labels")
        tmuxlib.check(not os.path.exists(copy), "the copy is removed by the save")

        # A closed terminal: tmux hangs up the pane; the copy is written all the same.
        start(tmux, work, glimmer)
        tmux.wait_for(lambda s: "2 Labels" in row(s, 1), "the main screen again")
        pid = glimmer_pid(work)
        tmux.type("Hung")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Hungve", "the typed name")
        tmux.kill()
        hung = tmuxlib.wait_for_file(copy, lambda d: len(d) == 2 * RECORD)
        tmuxlib.check(name_of(hung, 0) == "Hungved", "glimmer.sav after the hang-up: %r"
                      % name_of(hung, 0))
        tmuxlib.check(tmuxlib.wait_until(lambda: not os.path.exists("/proc/%d" % pid)),
                      "glimmer ended after the hang-up")
        tmuxlib.check(tmuxlib.read_file(datafile) == saved, "the datafile is untouched")

        # More endings, each with other unsaved labels: every copy stands beside the ones
        # before it, and the newest is offered first.
        copies = [(copy, hung)]
        for number, (sig, typed) in enumerate([(signal.SIGINT, "Int"),
                                               (signal.SIGUSR1, "Usr"),
                                               (signal.SIGPWR, "Pwr")], start=1):
            start(tmux, work, glimmer)
            newest = os.path.basename(copies[-1][0]).upper()
            tmux.wait_for(lambda s: newest + " holds labels that were not saved" in row(s, 1)
                          and "Which one?  (L/K/R)" in s, "the offer of " + newest)
            tmux.keys("Escape")
            tmux.wait_for(lambda s: "2 Labels" in row(s, 1), "the main screen")
            pid = glimmer_pid(work)
            tmux.type(typed)
            tmux.wait_for(lambda s: row(s, 2)[5:8] == typed, "the typed name")
            os.kill(pid, sig)
            status = tmux.exit_status("glimmer after signal %d" % sig)
            tmuxlib.check(status == 128 + sig, "exit status %d after %d" % (status, sig))
            tmuxlib.check(not tmux.alternate(), "the terminal is given back")
            path = os.path.join(work, "glimmer.s%02d" % number)
            data = tmuxlib.read_file(path)
            tmuxlib.check(name_of(data, 0).startswith(typed), "%s: %r" % (path, data[:60]))
            for earlier, bytes_before in copies:
                tmuxlib.check(tmuxlib.read_file(earlier) == bytes_before,
                              "%s is not written over" % earlier)
            copies.append((path, data))
        tmuxlib.check(tmuxlib.read_file(datafile) == saved, "the datafile is untouched")
        for path, _ in copies:
            os.remove(path)

        # Two on one folder: the second is told who holds it and changes nothing.
        with tmuxlib.Tmux(work, "glimmer-safety-second") as second:
            start(tmux, work, glimmer)
            tmux.wait_for(lambda s: "2 Labels" in row(s, 1), "the first glimmer")
            first_pid = glimmer_pid(work)
            second.start("%s; echo $? > second-status; sleep 60" % glimmer)
            told = second.wait_for(lambda s: "in use by another Glimmerquist" in s,
                                   "the second glimmer's notice")
            tmuxlib.check("(process %d)." % first_pid in told, told)
            second.keys("x")
            status = tmuxlib.wait_for_file(os.path.join(work, "second-status"),
                                           lambda d: d.strip() != b"").strip()
            tmuxlib.check(status == b"0", "the second ends with 0: %r" % status)
            tmuxlib.check(tmuxlib.read_file(datafile) == saved, "nothing changed")

        # Another program writes the datafile: F2 asks; Esc leaves theirs, Enter saves.
        theirs = record("Theirs", ["written by someone else"])
        with open(datafile, "wb") as f:
            f.write(theirs)
        tmux.keys("F2")
        tmux.wait_for(lambda s: " GLIMMER.DAT has changed " in s, "the question")
        tmux.keys("Escape")
        tmux.wait_for(lambda s: " GLIMMER.DAT has changed " not in s, "the question gone")
        tmuxlib.check(tmuxlib.read_file(datafile) == theirs, "Esc keeps their file")
        tmux.keys("F2")
        tmux.wait_for(lambda s: " GLIMMER.DAT has changed " in s, "the question again")
        tmux.keys("Enter")
        tmuxlib.check(len(tmuxlib.wait_for_file(datafile, lambda d: d == saved)) > 0,
                      "Enter saves over it")
        tmux.keys("C-q")
        tmux.wait_for(lambda s: " Quit Glimmerquist? " in s, "the quit box")
        tmux.keys("Enter")
        tmuxlib.check(tmux.exit_status("glimmer after Ctrl-Q") == 0, "ended")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
