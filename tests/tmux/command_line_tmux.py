#!/usr/bin/env python3
"""Runs the real glimmer's command line in a terminal as a user would: a look at a
merge before printing (--dry-run) shows the tidied labels in the terminal's characters
and prints nothing; a bad row and a misspelt field say what is wrong on one line each,
starting "glimmer: "; skipped rows are named and the rest printed."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check  # noqa: E402


def main():
    glimmer = tmuxlib.dist_program("glimmer")
    with tmuxlib.work_folder("glimmer-cli-") as work, \
            tmuxlib.Tmux(work, "glimmer-cli", join_lines=True, utf8=True) as tmux:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(tmuxlib.record("", ["{Name}", "{Company}", "{City}, {State} {ZIP}"],
                                   lines_of_text=3, top_to_top=4))
        with open(os.path.join(work, "list.csv"), "wb") as f:
            f.write("Name,Company,City,State,ZIP\r\n"
                    "Zo\u00eb M\u00fcller,,K\u00f6ln,,4600\r\n"
                    "Bad \U0001F600,,Oslo,,\r\n"
                    "Ann Lee,\"Acme\nWorks\",Leeds,WY,\r\n".encode("utf-8"))
        # The pane's shell runs the commands one after the other, each status kept.
        tmux.start(tmuxlib.keeping_status(
            "clear; %s --merge list.csv --template 1 --dry-run --skip-bad-rows; "
            "echo status $?; %s --merge list.csv --template 1 --to OUT.TXT; echo status $?"
            % (glimmer, glimmer)))
        screen = tmux.wait_for(lambda s: s.count("status") >= 2, "both commands")
        lines = [line.rstrip() for line in screen.splitlines()]
        # Zoë's label: no company line, no dangling comma. Ann's company of two lines
        # would push her city past the three lines the label prints: refused.
        check(lines[:4] == ["Zo\u00eb M\u00fcller", "K\u00f6ln, 4600", "", ""],
              "the first label as the terminal shows it:\n" + screen)
        check(any(line.startswith("glimmer: list.csv: row 4: the text would take 4 lines")
                  and line.endswith("; skipped") for line in lines),
              "the skipped row named:\n" + screen)
        check(any(line.startswith("glimmer: list.csv: row 3, column \"Name\": holds \U0001F600")
                  for line in lines), "the emoji named:\n" + screen)
        check("glimmer: 1 label shown from 1 row to standard output; 2 rows skipped" in lines,
              "the summary:\n" + screen)
        check("status 0" in lines, "a dry run that skipped rows ends with 0:\n" + screen)
        check("status 1" in lines, "the bad merge fails:\n" + screen)
        check(not os.path.exists(os.path.join(work, "out.txt")),
              "the bad merge wrote no OUT.TXT")
        check(tmux.exit_status("the commands") == 0, "the shell ended")
    return 0


if __name__ == "__main__":
    tmuxlib.run(main)
