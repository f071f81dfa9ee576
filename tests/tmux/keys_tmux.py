#!/usr/bin/env python3
"""Keys are only keys, in the real glimmer on a terminal that sends UTF-8 while the
locale is C (as over ssh or in a container): UTF-8 letters are letters (é is typed;
ł and š, which the code page lacks, are nothing, and never the Alt-E that would erase
the label); a terminal's late replies (OSC, DCS, APC strings), 8-bit C1 controls and
mouse reports of every form are dropped; an 8-bit Alt-E (E5h) is nothing unless
GLIMMER_8BIT_ALT turns 8-bit meta on."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, record, row  # noqa: E402

# What a terminal may send that is no key, as raw bytes.
NOT_KEYS = [
    b"\x1b]11;rgb:ffff/ffff/ffff\x07",       # OSC colour reply, BEL
    b"\x1b]10;rgb:0000/0000/0000\x1b\\",     # OSC, ST
    b"\x1bP1$r0m\x1b\\",                      # DCS status reply
    b"\x1b_Gi=1;OK\x1b\\",                    # APC
    b"\x9d0;title\x9c",                       # 8-bit OSC
    b"\x9b?62;c",                             # 8-bit CSI reply
    b"\x85\x8e\x9c",                          # C1 controls alone
    b"\x1b[M !!",                             # X10 mouse report
    b"\x1b[M \xc4\x80!",                      # its UTF-8 form (1005)
    b"\x1b[<0;10;5M\x1b[<0;10;5m",            # SGR (1006)
    b"\x1b[32;10;5M",                         # urxvt (1015)
    b"\xe5",                                  # Alt-E with the eighth bit: meta is off
]


def send_bytes(tmux, data):
    tmux.run("send-keys", "-t", "t", "-H", *("%02x" % b for b in data))


def name_bytes(data):
    return data[247:247 + 29]


def start(tmux, work, glimmer, env, first):
    command = tmuxlib.keeping_status(glimmer)
    os.path.exists(os.path.join(work, tmuxlib.STATUS_FILE)) and \
        os.remove(os.path.join(work, tmuxlib.STATUS_FILE))
    if first:
        tmux.start(command, env)
    else:
        tmux.start_again(command, env)
    tmux.wait_for(lambda s: "1 Label " in row(s, 1), "the main screen")


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    c_locale = {"LANG": "C", "LC_ALL": "C"}

    with tmuxlib.work_folder("glimmer-keys-") as work, \
            tmuxlib.Tmux(work, "glimmer-keys") as tmux:
        datafile = os.path.join(work, "glimmer.dat")
        with open(datafile, "wb") as f:
            f.write(record("Keep", ["first line"]))

        start(tmux, work, glimmer, c_locale, first=True)
        tmux.type("\u00e9")                    # é: a code page 437 letter
        tmux.type("\u0142\u0161")              # ł š: none, and no Alt-E
        for data in NOT_KEYS:
            send_bytes(tmux, data)
        tmux.type("Z")
        tmux.wait_for(lambda s: row(s, 2)[1:11] == "  1 eZep  ", "the typed name in the index")
        screen = tmux.screen()
        tmuxlib.check("rgb" not in screen and "title" not in screen and "62;" not in screen
                      and "!!" not in screen, "nothing of the replies is shown:\n" + screen)
        tmuxlib.check("first line" in row(screen, 3), "the label's text stays:\n" + screen)
        tmux.keys("F8")
        tmuxlib.check(tmux.exit_status("glimmer after F8") == 0, "F8 ends with 0")
        data = tmuxlib.read_file(datafile)
        tmuxlib.check(len(data) == RECORD and name_bytes(data).rstrip() == b"\x82Zep",
                      "the saved name: %r" % name_bytes(data))

        # 8-bit meta turned on: E5h is Alt-E, which erases the label.
        start(tmux, work, glimmer, dict(c_locale, GLIMMER_8BIT_ALT="1"), first=False)
        send_bytes(tmux, b"\xe5")
        tmux.wait_for(lambda s: "0 Labels" in row(s, 1), "the label erased by Alt-E")
        tmux.keys("F8")
        tmuxlib.check(tmux.exit_status("glimmer after F8") == 0, "F8 ends with 0")
        tmuxlib.check(tmuxlib.read_file(datafile) == b"", "no label in use is saved")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
