#!/usr/bin/env python3
"""Prints from the real glimmer in tmux and checks the printed bytes.

  print_tmux.py out      two labels across, margin 2, to OUT.TXT
  print_tmux.py command  to a printer port that is a command; its own output must not
                         reach the screen, and a command that fails brings up the
                         printer-error box
  print_tmux.py cups     through LPT1 as shipped (lp to the CUPS queue of LPDEST) into
                         the capturing queue of tools/cups-capture, which LPDEST names;
                         skips when there is no capturing queue
"""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check, row  # noqa: E402

LABELS = [
    tmuxlib.record("Alice", ["Alice Smith", "12 Oak Lane", "Springfield"]),
    tmuxlib.record("Bob", ["Bob Jones", "9 Elm St", "Shelbyville", "", "USA"]),
]


def two_across_margin_2():
    """The bytes of labels 1 and 2 side by side (35 columns and a blank column each)."""
    a = ["Alice Smith", "12 Oak Lane", "Springfield", "", ""]
    b = ["Bob Jones", "9 Elm St", "Shelbyville", "", "USA"]
    out = b""
    for left, right in zip(a, b):
        out += ("  " + (left.ljust(36) + right).rstrip()).encode() + b"\r\n"
    return out + b"\r\n"


def one_by_one(copies=1):
    out = b""
    for _ in range(copies):
        for lines in (["Alice Smith", "12 Oak Lane", "Springfield", "", ""],
                      ["Bob Jones", "9 Elm St", "Shelbyville", "", "USA"]):
            out += b"".join(line.encode() + b"\r\n" for line in lines) + b"\r\n"
    return out


class Glimmer:
    def __init__(self, name, printer_choice, env=None):
        self.folder = tmuxlib.work_folder("glimmer-%s-" % name)
        self.work = self.folder.name
        self.tmux = tmuxlib.Tmux(self.work, "glimmer-%s" % name)
        with open(os.path.join(self.work, "glimmer.dat"), "wb") as f:
            f.write(b"".join(LABELS))
        with open(os.path.join(self.work, "gqt.996"), "wb") as f:
            f.write(bytes([printer_choice, 0, 0, 3]))
        self.env = env or {}

    def start(self, glimmer):
        self.tmux.start("%s; echo exit-status $?; sleep 30" % glimmer, self.env)
        self.tmux.wait_for(lambda s: "2 Labels" in row(s, 1), "the main screen")

    def print_labels(self, panel_keys):
        """F3, the keys in the panel, F10; waits until the run is over."""
        self.tmux.keys("F3")
        self.tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
        if panel_keys:
            self.tmux.keys(*panel_keys)
        self.tmux.keys("F10")
        return self.tmux.wait_for(
            lambda s: "Labels to print" not in s and "F10 to Print" not in row(s, 5),
            "the print run to end")

    def quit_saving(self):
        self.tmux.keys("F8")
        shown = self.tmux.wait_for(lambda s: "exit-status" in s, "the program to end")
        if "exit-status 0" not in shown:
            raise AssertionError("glimmer did not end with 0:\n" + shown)

    def file(self, name):
        return tmuxlib.read_file(os.path.join(self.work, name))

    def close(self):
        self.tmux.kill()
        self.folder.cleanup()


def test_out(glimmer):
    session = Glimmer("print-out", 4)
    try:
        session.start(glimmer)
        # Labels 1 thru 2, quantity 1, 2 across, margin 2.
        session.print_labels(["1", "Enter", "2", "Enter", "Enter", "2", "Enter", "2"])
        out = session.file("out.txt")
        check(out == two_across_margin_2(),
              "OUT.TXT differs:\n%r\nexpected:\n%r" % (out, two_across_margin_2()))
        # A second run overwrites the first.
        session.print_labels(["1", "Enter", "2", "Enter", "Enter", "1", "Enter", "0"])
        out = session.file("out.txt")
        check(out == one_by_one(), "second OUT.TXT differs:\n%r" % out)
        session.quit_saving()
        return 0
    finally:
        session.close()


def test_command(glimmer):
    captured = "captured.bin"
    command = "|echo NOISE-OUT; echo NOISE-ERR >&2; cat > %s" % captured
    session = Glimmer("print-command", 2, {"GLIMMER_LPT2": command,
                                           "GLIMMER_LPT3": "|cat >/dev/null; exit 3"})
    try:
        session.start(glimmer)
        shown = session.print_labels(["1", "Enter", "2", "Enter", "2"])
        check("NOISE" not in shown, "the command's output reached the screen:\n" + shown)
        tmuxlib.wait_for_file(os.path.join(session.work, captured),
                              lambda data: data == one_by_one(2), timeout=10)
        check(session.file(captured) == one_by_one(2),
              "the command got:\n%r" % session.file(captured))

        # Port 3 is a command that fails: the printer-error box after the run.
        session.tmux.keys("C-p")
        session.tmux.wait_for(lambda s: "Printer Choice Menu" in s, "the printer menu")
        session.tmux.keys("3", "Enter")
        session.tmux.wait_for(lambda s: "Printer Choice Menu" not in s, "the menu to close")
        session.tmux.keys("F3")
        session.tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
        session.tmux.keys("F10")
        box = session.tmux.wait_for(lambda s: "Printer Error" in s, "the printer-error box")
        check("is connected to parallel port #3." in box, "the box names port 3:\n" + box)
        check("Press any key to continue" in box, "the box's title:\n" + box)
        session.tmux.keys("x")
        shown = session.tmux.wait_for(lambda s: "Printer Error" not in s, "the box to close")
        check("NOISE" not in shown, "command output on the screen:\n" + shown)
        session.quit_saving()
        check(session.file("gqt.996")[0] == 3, "the choice was not saved")
        return 0
    finally:
        session.close()


def test_cups(glimmer):
    tmuxlib.need_cups()
    env = tmuxlib.capture_queue_environment()
    if "GLIMMER_LPT1" in os.environ:
        env["GLIMMER_LPT1"] = "|lp -s -o raw"  # the shipped default, whatever is set here
    session = Glimmer("print-cups", 1, env)
    try:
        before = tmuxlib.captured_jobs()
        session.start(glimmer)
        session.print_labels(["1", "Enter", "2", "Enter", "Enter", "2", "Enter", "2"])
        found = tmuxlib.wait_for_job(before, two_across_margin_2())
        check(found is not None, "no print job holds exactly the two labels across")
        session.quit_saving()
        return 0
    finally:
        session.close()


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    tests = {"out": test_out, "command": test_command, "cups": test_cups}
    mode = sys.argv[1] if len(sys.argv) > 1 else "out"
    return tests[mode](glimmer)


if __name__ == "__main__":
    tmuxlib.run(main)
