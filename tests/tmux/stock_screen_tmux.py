#!/usr/bin/env python3
"""The label stock of a port chosen and printed on from the real glimmer in tmux: Ctrl-P,
S opens the stock box of LPT2, "avery 5160" typed filters it, the bar (in its colours)
goes down and up, Enter saves the product in printers.toml and the menu and then the main
screen come back as they were. F3, F10 shows the sheet map: the arrow keys move the
starting cell (the used cells shaded), Esc goes back to the print panel, a second F10
starts from the saved cell again, Enter prints the pictures of the sheet and the next
cell is saved. GLIMMER_TMUX_SHOW=1 prints the screens as the test saw them."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check, row  # noqa: E402

TEMPLATES = "/usr/share/libglabels-3.0/templates"
USED, RUN, FREE = "\u2591" * 6, "\u2588" * 6, "\u00b7" * 6


def show(what, screen):
    if os.environ.get("GLIMMER_TMUX_SHOW"):
        print("---- %s ----\n%s" % (what, screen))


def bar_rows(tmux):
    """The rows (1-based) whose cells from column 6 to 75 are all yellow on red: the
    stock box's bar."""
    found = []
    for number, cells in enumerate(tmux.coloured_rows(), start=1):
        if len(cells) >= 75 and all(c[1:] == (93, 41) for c in cells[5:75]):
            found.append(number)
    return found


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    if not os.path.isdir(TEMPLATES):
        raise tmuxlib.Skip("glabels-data is not installed")
    with tmuxlib.work_folder("glimmer-stock-screen-") as work, \
            tmuxlib.Tmux(work, "glimmer-stock-screen") as tmux:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            for k in range(1, 5):
                f.write(tmuxlib.record("Name%d" % k, ["Line %d" % k, "Town %d" % k],
                                       width=20, lines_of_text=2, top_to_top=3,
                                       size_flags=(0, 0, 0, 0, 1)))
        with open(os.path.join(work, "gqt.996"), "wb") as f:
            f.write(bytes([2, 0, 0, 3]))  # LPT2
        config = os.path.join(work, ".config", "glimmerquist")
        os.makedirs(config)
        setup = os.path.join(config, "printers.toml")
        with open(setup, "w") as f:
            f.write('[LPT2]\ndestination = "png:%s"\n' % os.path.join(work, "sheet"))

        tmux.start(tmuxlib.keeping_status(glimmer, 30))
        main_screen = tmux.wait_for(lambda s: "4 Labels" in row(s, 1), "the main screen")

        # Ctrl-P, S: the stock box of the port of the printer choice.
        tmux.keys("C-p")
        menu = tmux.wait_for(lambda s: "Printer Choice Menu" in s, "the printer choice menu")
        tmux.type("S")
        box = tmux.wait_for(lambda s: "Label stock of parallel port #2" in s, "the stock box")
        check("Now: none" in row(box, 3), "the port's stock:\n" + box)
        check(bar_rows(tmux) == [6], "the bar on 'none' (row 6): %r\n%s" % (bar_rows(tmux), box))
        tmux.type("avery 5160")
        box = tmux.wait_for(lambda s: "Find: avery 5160" in s and "Avery 15160" in s,
                            "the products holding the words")
        show("the stock box, filtered", box)
        check(row(box, 7)[4:16] == " Avery 5160 ", "row 7:\n" + box)
        check(bar_rows(tmux) == [7], "the bar on Avery 5160: %r" % bar_rows(tmux))
        check("Paper US Letter   Grid 3 x 10   Label 2.625 x 1 in" in row(box, 20),
              "the product's sizes:\n" + box)
        tmux.keys("Down")
        tmuxlib.wait_until(lambda: bar_rows(tmux) == [8], timeout=10)
        check(bar_rows(tmux) == [8], "Down: the bar on row 8: %r" % bar_rows(tmux))
        tmux.keys("Up", "Enter")
        back = tmux.wait_for(lambda s: "Label stock" not in s, "the box to close")
        check(back == menu, "the menu as it was:\n%s\nbefore:\n%s" % (back, menu))
        check(tmuxlib.read_file(setup).decode().endswith('stock = "Avery 5160"\n'),
              "printers.toml:\n" + tmuxlib.read_file(setup).decode())
        tmux.keys("Escape")
        back = tmux.wait_for(lambda s: "Printer Choice" not in s, "the menu to close")
        check(back == main_screen, "the main screen as it was:\n" + back)

        # F3, labels 1 thru 4, F10: the sheet map from cell 1; Right, Right, Down: cell 6.
        tmux.keys("F3")
        tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
        tmux.keys("1", "Enter", "4", "F10")
        tmux.wait_for(lambda s: "Start cell    1" in s, "the sheet map")
        tmux.keys("Right", "Right", "Down")
        sheet = tmux.wait_for(lambda s: "Start cell    6" in s, "the start on cell 6")
        show("the sheet map", sheet)
        check("Avery 5160  Address Labels" in row(sheet, 3), "the heading:\n" + sheet)
        check(" ".join([USED] * 3) in row(sheet, 7), "row 1 of cells used:\n" + sheet)
        check(" ".join([USED, USED, RUN]) in row(sheet, 8), "cells 4-6:\n" + sheet)
        check(" ".join([RUN, RUN, RUN]) in row(sheet, 9), "cells 7-9:\n" + sheet)
        check(" ".join([FREE] * 3) in row(sheet, 10), "cells 10-12:\n" + sheet)
        check("Sheets        1" in sheet and "Next cell    10" in sheet, "figures:\n" + sheet)
        cells = tmux.coloured_rows()[7]
        check(cells[19][1:] == (93, 41) and cells[12][1:] == (34, 46),
              "cell 6 in the bar's colours, cell 5 in the box's: %r %r" % (cells[19], cells[12]))

        # Esc: the print panel again, nothing printed; F10 starts from cell 1 again.
        tmux.keys("Escape")
        panel = tmux.wait_for(lambda s: "Start cell" not in s, "the map to close")
        check("F10 to Print" in row(panel, 5), "back in the print panel:\n" + panel)
        check(not os.path.exists(os.path.join(work, "sheet-1.png")), "printed after Esc")
        tmux.keys("F10")
        tmux.wait_for(lambda s: "Start cell    1" in s, "the map from cell 1")
        tmux.keys("Right", "Right", "Right", "Right", "Right")
        tmux.wait_for(lambda s: "Start cell    6" in s, "the start on cell 6")
        tmux.keys("Enter")
        tmux.wait_for(lambda s: "Start cell" not in s and "Labels to print" not in s
                      and "F10 to Print" not in row(s, 5), "the print run to end")
        check(tmuxlib.wait_until(
            lambda: tmuxlib.read_file(setup).decode().endswith("next_cell = 10\n"), 10),
            "printers.toml after the run:\n" + tmuxlib.read_file(setup).decode())
        picture = os.path.join(work, "sheet-1.png")
        check(os.path.exists(picture), "no picture of the sheet")
        check(tmuxlib.read_file(picture)[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG picture")
        if os.environ.get("GLIMMER_TMUX_SHOW"):
            kept = os.path.join(os.environ.get("TMPDIR", "/tmp"), "stock-screen-sheet-1.png")
            with open(kept, "wb") as f:
                f.write(tmuxlib.read_file(picture))
            print("the sheet's picture: " + kept)

        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer's exit status")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
