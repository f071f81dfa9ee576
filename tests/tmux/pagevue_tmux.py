#!/usr/bin/env python3
"""Runs the real pagevue on the shipped manual and order form in tmux: the screen as
drawn, paging and scrolling through the documents, F10 printing everything to LPT1
mapped to a file, and Esc ending the viewer."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import pagevue_common as pv  # noqa: E402
import tmuxlib  # noqa: E402
from tmuxlib import check  # noqa: E402


def main():
    session = pv.Session("pagevue")
    try:
        session.start_viewer({"GLIMMER_LPT1": "lpt1.out"})
        lines = session.lines
        check(len(lines) > 100, "the shipped documents hold %d lines" % len(lines))
        check(pv.order_form_start(lines) is not None, "no order form in the documents")

        screen = session.wait_for(lambda s: session.row(1, s).startswith(pv.KEY_LINE),
                                  "the key line")
        check(session.row(2, screen) == "\u250c" + "\u2500" * 78 + "\u2510",
              "top frame: %r" % session.row(2, screen))
        check(session.row(25, screen) == "\u2514" + "\u2500" * 78 + "\u2518",
              "bottom frame: %r" % session.row(25, screen))
        for r in range(3, 25):
            text = session.row(r, screen)
            check(text[0] == "\u2502" and text[79] == "\u2502", "frame sides on row %d" % r)
        session.wait_for_page(1, "the first page")

        # Colours as sent to the terminal: white key line, magenta frame.
        coloured = session.screen(colours=True).split("\n")
        check("97m" in coloured[0] or "1;37m" in coloured[0] or ";97" in coloured[0],
              "key line not white: %r" % coloured[0][:40])
        check("35m" in coloured[1] or ";35" in coloured[1],
              "frame not magenta: %r" % coloured[1][:40])

        session.keys("PageDown")
        session.wait_for_page(22, "the second page")
        session.keys("Down")
        session.wait_for_page(23, "one line further")
        session.keys("Up", "Up")
        session.wait_for_page(21, "two lines back")
        session.keys("PageUp")
        session.wait_for_page(1, "the first page again")

        # Page to the end: the last line stands in the bottom row.
        last_top = len(lines) - 21
        session.keys(*["PageDown"] * (len(lines) // 21 + 2))
        session.wait_for_page(last_top, "the last page")
        session.keys("Down")
        session.wait_for_page(last_top, "the last page after Down")

        session.keys("F10")
        expected = pv.print_all(lines)
        got = tmuxlib.wait_for_file(os.path.join(session.workdir, "lpt1.out"),
                                    lambda data: data == expected)
        check(got == expected, "F10 printed %d bytes, expected %d; first difference at %d"
              % (len(got), len(expected),
                 next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                      min(len(got), len(expected)))))
        session.wait_for_page(last_top, "the screen after printing")

        session.keys("Escape")
        status = session.exit_status("pagevue")
        check(status == 0, "exit status %d" % status)
    finally:
        session.close()

    # Without the manual: the message stays readable after the viewer has ended.
    session = pv.Session("pagevue-missing")
    try:
        session.start_viewer({}, with_documents=False)
        status = session.exit_status("pagevue")
        check(status == 0, "exit status %d without the manual" % status)
        screen = session.wait_for(lambda s: "Cannot find" in s, "the missing-manual message")
        rows = screen.split("\n")
        check(rows[:4] == ["ERROR:   Cannot find pagevue.doc file.", "",
                           "Does your DOS prompt reflect the drive and",
                           "subdirectory which contains the pagevue.doc file ?"],
              "missing-manual message: %r" % rows[:4])
    finally:
        session.close()
    print("ok")
    return 0


if __name__ == "__main__":
    tmuxlib.run(main)
