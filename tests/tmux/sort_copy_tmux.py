#!/usr/bin/env python3
"""Sorts a few labels in the real glimmer (F6 pressed inside the index panel), copies
one with Alt-X, saves with F8 and checks the datafile written."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, record, row  # noqa: E402


def names_in(data):
    return [data[k + 247:k + 276].decode("cp437").rstrip()
            for k in range(0, len(data), RECORD)]


def main():
    glimmer = tmuxlib.needed_program("glimmer")

    with tmuxlib.work_folder("glimmer-sortcopy-") as work, \
            tmuxlib.Tmux(work, "glimmer-sortcopy") as tmux:
        labels = [record("pear", ["Pear Street 1", "Fruitville"], counter_start=3),
                  record("Apple", ["Apple Lane 2", "Orchard", "Kent"], width=30,
                         counter_start=1),
                  record("mango", ["Mango Road 3"], counter_start=2)]
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(b"".join(labels))

        tmux.start("%s; sleep 30" % glimmer)
        tmux.wait_for(lambda s: " Index " in row(s, 1) and "3 Labels" in row(s, 1),
                      "the main screen")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 pear  ", "the index list")

        tmux.keys("Escape")  # the index panel
        tmux.wait_for(lambda s: "Keys:" in row(s, 25), "the index panel's help line")
        tmux.keys("F6")      # handed back by the panel: sorts at once
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 Apple "
                      and row(s, 3)[1:11] == "  2 mango "
                      and row(s, 4)[1:11] == "  3 pear  "
                      and "Sort" in row(s, 3) and "Alt-X Copy" in row(s, 25),
                      "the sorted index")

        tmux.keys("M-x")     # copy label 1 (Apple) to label 5
        tmux.wait_for(lambda s: "Copy Label #  1 to Label" in row(s, 25), "the copy prompt")
        tmux.keys("5", "Enter")
        tmux.wait_for(lambda s: "4 Labels" in row(s, 1), "the count after the copy")

        tmux.keys("M-x")     # copy label 1 over label 3 (pear), but answer no
        tmux.wait_for(lambda s: "Copy Label #" in row(s, 25), "the copy prompt")
        tmux.keys("3", "Enter")
        tmux.wait_for(lambda s: "Label #3 will be overwritten." in s, "the overwrite question")
        tmux.keys("n")
        tmux.wait_for(lambda s: "overwritten" not in s, "the question to close")

        tmux.keys("F8")      # save and quit
        data = tmuxlib.wait_for_file(os.path.join(work, "glimmer.dat"),
                                     lambda data: len(data) == 4 * RECORD)

        got = names_in(data)
        want = ["Apple", "mango", "pear", "Apple"]
        if got != want:
            print("datafile names %r, expected %r" % (got, want))
            return 1
        # The sort moved each record whole: text, size and counter went with the name.
        moved = [(tmuxlib.fields(data, k)["counter_start"], tmuxlib.fields(data, k)["width"],
                  data[k * RECORD + 1:k * RECORD + 13]) for k in range(3)]
        want_moved = [(1, 30, b"Apple Lane 2"), (2, 35, b"Mango Road 3"),
                      (3, 35, b"Pear Street ")]
        if moved != want_moved:
            print("sorted records %r, expected %r" % (moved, want_moved))
            return 1
        source, copied = data[0:RECORD], data[3 * RECORD:4 * RECORD]
        # Everything but the date is the source's; the copy is dated today.
        if source[:276] != copied[:276] or source[285:] != copied[285:]:
            print("the copy differs from its source")
            return 1
        stamp = tmuxlib.today_stamp()
        if copied[277:285].decode("cp437") != stamp:
            print("copy dated %r, expected %r" % (copied[277:285], stamp))
            return 1
        if source[277:285] != b" 1/ 2/89":
            print("the source's date changed")
            return 1
        print("ok")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
