#!/usr/bin/env python3
"""A run of some megabytes from the real glimmer in tmux, where the clock moves and the
run hands over whole rows and whole blocks: F10 to OUT.TXT, to a printer port that is a
file and to a port that is a command must each give the bytes `glimmer --print` writes
for the same labels."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check, row  # noqa: E402

QUANTITY = "150"  # of 200 labels: 30,000 labels, some 3 MB


def labels():
    out = b""
    for slot in range(1, 201):
        out += tmuxlib.record("Customer %d" % slot,
                              ["Customer No. %d  ####" % slot, "1234 North Lantern Street",
                               "Apartment %d" % (slot % 40 + 1), "Springfield, IL 62701",
                               "United States \u2588"],
                              counter_on=slot % 2, counter_start=slot * 1000 - 90000,
                              counter_interval=7)
    return out


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    with tmuxlib.work_folder("glimmer-blocks-") as work:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(labels())
        with open(os.path.join(work, "gqt.996"), "wb") as f:
            f.write(bytes([4, 0, 0, 3]))
        reference = os.path.join(work, "reference.prn")
        tmuxlib.subprocess.run([glimmer, "--print", "1-200", "--quantity", QUANTITY,
                                "--to", reference], cwd=work, check=True)
        expected = tmuxlib.read_file(reference)
        check(len(expected) > 2 << 20, "the run fills more than two blocks")

        port = os.path.join(work, "port.prn")
        piped = os.path.join(work, "piped.prn")
        with tmuxlib.Tmux(work, "glimmer-blocks") as tmux:
            tmux.start("%s; echo exit-status $?; sleep 30" % glimmer,
                       {"GLIMMER_LPT1": port, "GLIMMER_LPT2": "|cat > '%s'" % piped})
            tmux.wait_for(lambda s: "200 Labels" in row(s, 1), "the main screen")
            tmux.keys("F3")
            tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
            tmux.keys("1", "Enter", "2", "0", "0", "Enter", *QUANTITY, "Enter", "1",
                      "Enter", "0")
            for choice, output in (("4", "out.txt"), ("1", port), ("2", piped)):
                if choice != "4":
                    tmux.keys("C-p")
                    tmux.wait_for(lambda s: "Printer Choice Menu" in s, "the printer menu")
                    tmux.keys(choice, "Enter")
                    tmux.wait_for(lambda s: "Printer Choice Menu" not in s, "the menu")
                    tmux.keys("F3")
                    tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
                tmux.keys("F10")
                tmux.wait_for(lambda s: "Labels to print" not in s
                              and "F10 to Print" not in row(s, 5), "the run to end")
                got = tmuxlib.wait_for_file(os.path.join(work, output),
                                            lambda data: len(data) >= len(expected))
                check(got == expected,
                      "F10 to choice %s: %d bytes, not the %d of --print"
                      % (choice, len(got), len(expected)))
            tmux.keys("F8")
            shown = tmux.wait_for(lambda s: "exit-status" in s, "the program to end")
            check("exit-status 0" in shown, "glimmer did not end with 0:\n" + shown)
    return 0


if __name__ == "__main__":
    tmuxlib.run(main)
