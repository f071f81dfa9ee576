#!/usr/bin/env python3
"""Imports address books with the real glimmer typed at a shell in tmux, as a user
would: abook's contacts file and LibreOffice Calc's UTF-16 "Unicode text" export through
template labels, and a list whose accents are written as combining marks (as macOS
writes them); each import says what it did. Then glimmer on the full screen shows the
labels with their letters: Åström, Ærøskøbing as code page 437 has it, Müller."""

import os
import shutil
import sys
import unicodedata

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "address_books")


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    with tmuxlib.work_folder("glimmer-books-") as work, \
            tmuxlib.Tmux(work, "glimmer-books", join_lines=True, utf8=True) as tmux:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(tmuxlib.record("{Family Name}", ["{Full Name}", "{Street}",
                                                     "{Postal Code} {Locality}"], width=40))
            f.write(tmuxlib.record("{Last Name}", ["{First Name} {Last Name}", "{Street}",
                                                   "{ZIP} {City}"], width=40))
        for name in ("abook.vcf", "calc-tab-utf16.csv"):
            shutil.copy(os.path.join(DATA, name), os.path.join(work, name))
        with open(os.path.join(work, "decomposed.csv"), "w", encoding="utf-8") as f:
            f.write(unicodedata.normalize("NFD", "First Name,Last Name,Street,ZIP,City\n"
                                          "Grete,M\u00fcller,B\u00e4ckerstra\u00dfe 2,"
                                          "80331,M\u00fcnchen\n"))

        tmux.start("sh")
        tmux.line("%s --import abook.vcf --template 1; echo status $?" % glimmer)
        tmux.wait_for(lambda s: "glimmer: 2 labels imported as labels 3-4; 4 in use" in s
                      and "status 0" in s, "the contacts file imported")
        tmux.line("%s --import calc-tab-utf16.csv --template 2 --cut; echo status $?"
                  % glimmer)
        tmux.wait_for(lambda s: "imported as labels 5-9; 9 in use" in s
                      and s.count("status 0") == 2, "the UTF-16 export imported")
        tmux.line("%s --import decomposed.csv --template 2; echo status $?" % glimmer)
        tmux.wait_for(lambda s: "1 label imported as label 10; 10 in use" in s
                      and s.count("status 0") == 3, "the decomposed list imported")

        # On the full screen: the letters as the code page has them.
        tmux.line("clear; %s; echo ended" % glimmer)
        shown = tmux.wait_for(lambda s: "Alt-E Erase" in s and "10 Labels" in s,
                              "the main screen with ten labels")
        for name in ("\u00c5str\u00f6", "N\u00fa\u00f1ez", "M\u00fcller"):
            check(name in shown, "the index lacks %s:\n%s" % (name, shown))
        # The editing area shows labels 1 to 3: the templates, and the first card.
        check("Bjorn \u00c5str\u00f6m" in shown, shown)
        check("5970 \u00c6roskobing" in shown and "S\u00f8ndergade" not in shown
              and "Sondergade 3" in shown, shown)
        tmux.keys("F8")
        tmux.wait_for(lambda s: "ended" in s, "the program's end")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
