#!/usr/bin/env python3
"""A printer that stops taking the print stream, in the real programs in tmux: the
program says it waits for the printer, Esc gives control back within a second, and a
printer command is gone afterwards.

  print_stall_tmux.py command  glimmer to "|sleep ..." (the pipe fills and stays full)
  print_stall_tmux.py fifo     glimmer to a FIFO whose reader never reads
  print_stall_tmux.py closing  glimmer to a command that takes everything, then never ends
  print_stall_tmux.py pagevue  pagevue F10 to "|sleep ..." (closing waits for it)
  print_stall_tmux.py term     glimmer to "|sleep ..." ended by SIGTERM while it waits
  print_stall_tmux.py hup      the same, its window closed (SIGHUP)
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import pagevue_common as pv  # noqa: E402
import tmuxlib  # noqa: E402
from tmuxlib import check, row  # noqa: E402

# Two labels printed 9999 times each: far more than any pipe holds.
LABELS = [
    tmuxlib.record("Alice", ["Alice Smith", "12 Oak Lane", "Springfield"]),
    tmuxlib.record("Bob", ["Bob Jones", "9 Elm St", "Shelbyville", "", "USA"]),
]
WAITING = "Waiting for the printer"


def pids(marker):
    """The command's shell and what it started; the tmux server, whose command line
    holds the destination too, is not one of them."""
    pattern = "^(sh -c .*)?" + marker
    result = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True)
    return [int(p) for p in result.stdout.split()]


def running(pattern):
    return bool(pids(pattern))


def end_leftovers(pattern):
    """Ends what this test started and left behind (after a failure), by process id."""
    for pid in pids(pattern):
        try:
            os.kill(pid, 9)
        except OSError:
            pass


def esc_returns_control(tmux, gone, what):
    """Presses Esc and checks that `gone(screen)` holds within a second."""
    start = time.monotonic()
    tmux.keys("Escape")
    tmux.wait_for(gone, what, timeout=5)
    took = time.monotonic() - start
    check(took < 1.0, "%s took %.2f s after Esc" % (what, took))


class Glimmer:
    def __init__(self, name, destination):
        self.folder = tmuxlib.work_folder("glimmer-%s-" % name)
        self.work = self.folder.name
        self.tmux = tmuxlib.Tmux(self.work, "glimmer-%s" % name)
        with open(os.path.join(self.work, "glimmer.dat"), "wb") as f:
            f.write(b"".join(LABELS))
        with open(os.path.join(self.work, "gqt.996"), "wb") as f:
            f.write(bytes([1, 0, 0, 3]))
        self.env = {"GLIMMER_LPT1": destination}

    def start(self):
        glimmer = tmuxlib.needed_program("glimmer")
        self.tmux.start("%s; echo exit-status $?; sleep 30" % glimmer, self.env)
        self.tmux.wait_for(lambda s: "2 Labels" in row(s, 1), "the main screen")

    def print_all(self, quantity="9999"):
        """F3; labels 1 thru 2, the quantity; F10. The main screen as it stood before."""
        before = self.tmux.screen()
        self.tmux.keys("F3")
        self.tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
        self.tmux.keys("1", "Enter", "2", "Enter", quantity, "Enter")
        self.tmux.wait_for(lambda s: quantity in s, "the quantity typed")
        self.tmux.keys("F10")
        return before

    def back_in_panel(self, screen):
        """The run is over: the main screen, with neither box."""
        return (WAITING not in screen and "Labels to print" not in screen
                and "F10 to Print" not in row(screen, 5))

    def still_usable(self):
        """The program still takes keys and ends normally."""
        self.tmux.keys("F8")
        shown = self.tmux.wait_for(lambda s: "exit-status" in s, "the program to end")
        check("exit-status 0" in shown, "glimmer did not end with 0:\n" + shown)

    def close(self):
        self.tmux.kill()
        self.folder.cleanup()


def test_command():
    marker = "sleep 6017%d" % os.getpid()
    session = Glimmer("stall-command", "|" + marker)
    try:
        session.start()
        panel = session.print_all()
        shown = session.tmux.wait_for(lambda s: WAITING in s, "the waiting notice")
        check("Labels to print" in shown, "the progress box is gone:\n" + shown)
        check(running(marker), "the command is not running")
        # Keys typed while waiting are taken and dropped, not carried out later.
        session.tmux.type("7")
        time.sleep(0.2)
        esc_returns_control(session.tmux, session.back_in_panel, "back in the panel")
        check(not running(marker), "the command still runs after Esc")
        time.sleep(0.2)
        after = session.tmux.screen()
        check(row(after, 3) == row(panel, 3),
              "a key typed while waiting fired:\n%s\nbefore:\n%s" % (after, panel))
        session.still_usable()
        return 0
    finally:
        end_leftovers(marker)
        session.close()


def test_fifo():
    folder = tmuxlib.work_folder("glimmer-fifo-")
    fifo = os.path.join(folder.name, "printer.fifo")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # a reader that never reads
    session = Glimmer("stall-fifo", fifo)
    try:
        session.start()
        session.print_all()
        session.tmux.wait_for(lambda s: WAITING in s, "the waiting notice")
        esc_returns_control(session.tmux, session.back_in_panel, "back in the panel")
        session.still_usable()
        return 0
    finally:
        os.close(reader)
        session.close()
        folder.cleanup()


def test_closing():
    marker = "sleep 6019%d" % os.getpid()
    session = Glimmer("stall-closing", "|cat > /dev/null; " + marker)
    try:
        session.start()
        session.print_all("1")
        # Every line has gone; the command has not ended.
        session.tmux.wait_for(lambda s: WAITING in s and "Labels to print" not in s,
                              "the notice while the command finishes")
        esc_returns_control(session.tmux, session.back_in_panel, "back in the panel")
        check(not running(marker), "the command still runs after Esc")
        session.still_usable()
        return 0
    finally:
        end_leftovers(marker)
        session.close()


def test_pagevue():
    marker = "sleep 6020%d" % os.getpid()
    session = pv.Session("pagevue-stall")
    try:
        session.start_viewer({"GLIMMER_LPT1": "|" + marker})
        session.wait_for(lambda s: session.row(1, s).startswith(pv.KEY_LINE), "the key line")
        session.keys("F10")
        session.wait_for(lambda s: WAITING in session.row(1, s), "the waiting notice")
        esc_returns_control(session, lambda s: "Keys:" not in s and WAITING not in s,
                            "the viewer to end")
        status = session.exit_status("pagevue")
        check(status == 0, "exit status %d" % status)
        check(not running(marker), "the command still runs after Esc")
        return 0
    finally:
        end_leftovers(marker)
        session.close()


def ended_while_waiting(how, marker):
    """F10 to a command that never reads; while the run waits for it the program is ended
    from outside (SIGTERM to it, or its window closed): the command and everything it
    started is gone soon after, not left running under init."""
    session = Glimmer("stall-" + how, "|" + marker)
    try:
        session.start()
        session.print_all()
        session.tmux.wait_for(lambda s: WAITING in s, "the waiting notice")
        check(running(marker), "the command is not running")
        shell = int(session.tmux.display("#{pane_pid}"))
        children = subprocess.run(["pgrep", "-P", str(shell)], capture_output=True,
                                  text=True).stdout.split()
        check(len(children) == 1, "glimmer's process: %s" % children)
        glimmer = int(children[0])
        if how == "term":
            os.kill(glimmer, 15)
            shown = session.tmux.wait_for(lambda s: "exit-status" in s, "the program to end")
            check("exit-status 143" in shown, "not ended by SIGTERM:\n" + shown)
        else:
            session.tmux.run("kill-window", "-t", "t")
        check(tmuxlib.wait_until(lambda: not running(marker), 5),
              "the command outlived the program")
        return 0
    finally:
        end_leftovers(marker)
        session.close()


def main():
    tests = {"command": test_command, "fifo": test_fifo, "closing": test_closing,
             "pagevue": test_pagevue,
             "term": lambda: ended_while_waiting("term", "sleep 7151%d" % os.getpid()),
             "hup": lambda: ended_while_waiting("hup", "sleep 7152%d" % os.getpid())}
    return tests[sys.argv[1] if len(sys.argv) > 1 else "command"]()


if __name__ == "__main__":
    tmuxlib.run(main)
