#!/usr/bin/env python3
"""The console probe in tmux at 80 x 25: box characters, glyphs and colours as the
terminal shows them; the DOS keys decoded from what tmux sends for each key; the
too-small notice and the repaint after a resize; and the terminal given back as it was
found when the probe ends, is killed (SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGPROF) or
crashes.

Usage: probe_test.py <path of console_probe>"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402

TITLE = "Glimmerquist console probe"

# What the probe shows for bytes 01h-FFh (its glyph rows), as Unicode.
GLYPHS = ("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
          + "".join(chr(c) for c in range(0x20, 0x7F)) + "⌂"
          + bytes(range(0x80, 0x100)).decode("cp437"))

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


class Pane(tmuxlib.Tmux):
    """One run of the probe in a tmux server of its own, between two stty -g records."""

    def __init__(self, name, probe):
        self.folder = tmuxlib.work_folder("probe-")
        self.dir = self.folder.name
        super().__init__(self.dir, "glimmer-probe-" + name, utf8=True)
        self.name = name
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write('cd "%s"\n' % self.dir
                    + "stty -g > before\n"
                    + "echo SHELL-BEFORE-PROBE\n"
                    + "sh -c 'echo $$ > pid; exec \"$0\"' '%s'\n" % probe
                    + 'echo "rc=$?" > rc\n'
                    + "stty -g > after\n"
                    + "echo SHELL-AFTER-PROBE\n"
                    + "exec sleep 600\n")
        self.start("sh " + script)
        self.count = 0

    def close(self):
        self.kill()
        self.folder.cleanup()

    def lines(self):
        """The screen as its 25 rows."""
        return (self.screen().split("\n") + [""] * 25)[:25]

    def wait(self, predicate, what, seconds=10):
        seen = {}

        def ready():
            seen["lines"] = self.lines()
            return predicate(seen["lines"])

        if not tmuxlib.wait_until(ready, seconds, 0.02):
            check(False, "%s: %s; the pane shows:\n%s" % (self.name, what,
                                                           "\n".join(seen["lines"])))
        return seen["lines"]

    def file(self, name, seconds=10):
        data = tmuxlib.wait_for_file(os.path.join(self.dir, name), lambda data: data != b"",
                                     seconds, 0.02)
        return data.decode().strip() if data else None

    def flags(self):
        return self.display("#{alternate_on} #{cursor_flag} #{wrap_flag}", check=False)

    def started(self):
        return self.wait(lambda s: TITLE in s[0] and "Press keys." in "\n".join(s),
                         "the probe's screen")

    def key(self, send, name, code):
        """Sends a key with tmux send-keys arguments; the probe must name it."""
        self.keys(*send)
        self.count += 1
        want = "Key %d: %s" % (self.count, name)
        found = {}

        def shown(lines):
            text = "\n".join(lines)
            m = re.search(r"Key (\d+): (.*?)\s*│\n.*?Code: ([0-9A-F]{2}h(?: [0-9A-F]{2}h)?)", text)
            if m and int(m.group(1)) >= self.count:
                found["key"] = "Key %s: %s" % (m.group(1), m.group(2))
                found["code"] = m.group(3)
                return True
            return False

        self.wait(shown, "no key %d shown after %r" % (self.count, send))
        check(found.get("key") == want and found.get("code") == code,
              "%r: shown %s / %s, expected %s / %s" % (send, found.get("key"), found.get("code"),
                                                       want, code))

    def ended(self):
        lines = self.wait(lambda s: any("SHELL-AFTER-PROBE" in l for l in s), "the shell again")
        text = "\n".join(lines)
        check("SHELL-BEFORE-PROBE" in text and TITLE not in text,
              "%s: the normal screen is back:\n%s" % (self.name, text))
        check(self.file("before") == self.file("after"),
              "%s: stty -g before %s, after %s" % (self.name, self.file("before"), self.file("after")))
        check(self.flags() == "0 1 1",
              "%s: alternate screen off, cursor shown, autowrap on: %s" % (self.name, self.flags()))
        return self.file("rc")


# ---------------------------------------------------------------------------------------
# Colours from capture-pane -e
# ---------------------------------------------------------------------------------------

def coloured_cells(pane):
    """Row by row, each cell as (character, foreground SGR, background SGR, blink)."""
    raw = pane.run("capture-pane", "-p", "-e", "-N", "-t", "t", check=False).stdout
    rows = []
    fg, bg, blink = None, None, False  # tmux carries attributes over from line to line
    for line in raw.split("\n")[:25]:
        cells = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                for p in (part[2:-1].split(";") if part[2:-1] else ["0"]):
                    n = int(p) if p else 0
                    if n == 0:
                        fg, bg, blink = None, None, False
                    elif n == 5:
                        blink = True
                    elif n == 25:
                        blink = False
                    elif 30 <= n <= 37 or 90 <= n <= 97:
                        fg = n
                    elif 40 <= n <= 47:
                        bg = n
            else:
                cells.extend((ch, fg, bg, blink) for ch in part)
        rows.append(cells)
    return rows


def check_colours(pane):
    rows = coloured_cells(pane)

    def cells_of(row, column, length):
        return rows[row - 1][column - 1:column - 1 + length]

    expected = [  # text, row, column, fg, bg, blink
        (TITLE, 1, 27, 97, 44, False),
        ("RED-ON-CYAN", 3, 2, 31, 46, False),
        ("YELLOW-ON-BLUE", 3, 15, 93, 44, False),
        ("BROWN-ON-GREY", 3, 31, 33, 47, False),
        ("BLINK-WHITE-ON-RED", 3, 46, 97, 41, True),
        ("GREEN-ON-MAG", 3, 66, 92, 45, False),
        ("  ", 3, 13, 37, 40, False),  # the plain screen: light grey on black, explicit
        (" Keys ", 16, 40, 97, 41, False),
    ]
    for text, row, column, fg, bg, blink in expected:
        got = cells_of(row, column, len(text))
        check("".join(c[0] for c in got) == text and all(c[1:] == (fg, bg, blink) for c in got),
              "colours of %r at %d,%d: %s" % (text, column, row, got[:3]))
    # The chart: DOS foreground f on background b, in ANSI numbers.
    ansi = [0, 4, 2, 6, 1, 5, 3, 7]
    for b in range(8):
        for f in range(16):
            ch, fg, bg, _ = rows[4 + b][2 + f * 3]
            want_fg = (90 if f >= 8 else 30) + ansi[f & 7]
            check((ch, fg, bg) == ("0123456789ABCDEF"[f], want_fg, 40 + ansi[b]),
                  "chart cell fg %d bg %d shows %r" % (f, b, (ch, fg, bg)))


def check_glyphs(lines):
    for line in range(10):
        want = GLYPHS[line * 28:line * 28 + 28]
        got = lines[5 + line][51:79]
        check(got.rstrip(" ") == want.rstrip(" "), "glyph row %d: %r, expected %r" % (line, got, want))
    check(lines[14][1:21] == "┌ Frame ───────────┐", "single frame top: %r" % lines[14][1:21])
    check(lines[15][1] == "│" and lines[15][20] == "│", "single frame sides: %r" % lines[15])
    check(lines[21][1:21] == "└" + "─" * 18 + "┘", "single frame bottom: %r" % lines[21][1:21])
    check(lines[15][24:61] == "╒" + "═" * 14 + " Keys " + "═" * 15 + "╕",
          "double top frame: %r" % lines[15][24:61])
    check(lines[22][24:61] == "╘" + "═" * 35 + "╛", "double bottom frame: %r" % lines[22][24:61])


# ---------------------------------------------------------------------------------------
# The runs
# ---------------------------------------------------------------------------------------

KEYS = [  # send-keys arguments, name shown, code shown
    (["F1"], "F1", "00h 3Bh"), (["F2"], "F2", "00h 3Ch"), (["F3"], "F3", "00h 3Dh"),
    (["F4"], "F4", "00h 3Eh"), (["F5"], "F5", "00h 3Fh"), (["F6"], "F6", "00h 40h"),
    (["F7"], "F7", "00h 41h"), (["F8"], "F8", "00h 42h"), (["F9"], "F9", "00h 43h"),
    (["F10"], "F10", "00h 44h"), (["F11"], "F11", "00h 85h"), (["F12"], "F12", "00h 86h"),
    (["Up"], "Up", "00h 48h"), (["Down"], "Down", "00h 50h"),
    (["Left"], "Left", "00h 4Bh"), (["Right"], "Right", "00h 4Dh"),
    (["Home"], "Home", "00h 47h"), (["End"], "End", "00h 4Fh"),
    (["PPage"], "PgUp", "00h 49h"), (["NPage"], "PgDn", "00h 51h"),
    (["IC"], "Ins", "00h 52h"), (["DC"], "Del", "00h 53h"),
    (["M-e"], "Alt-E", "00h 12h"), (["M-x"], "Alt-X", "00h 2Dh"), (["M-c"], "Alt-C", "00h 2Eh"),
    (["Escape"], "Esc", "1Bh"), (["BSpace"], "Backspace", "08h"), (["Enter"], "Enter", "0Dh"),
    (["C-p"], "Ctrl-P", "10h"), (["C-c"], "Ctrl-C", "03h"), (["C-s"], "Ctrl-S", "13h"),
    (["C-z"], "Ctrl-Z", "1Ah"), (["Tab"], "Tab", "09h"),
    (["-l", "é"], "char 82h", "82h"), (["-l", "ñ"], "char A4h", "A4h"),
    (["-l", "a"], "char 'a'", "61h"),
    # Other terminals' forms, sent as raw bytes.
    (["-H", "1b", "5b", "5b", "41"], "F1", "00h 3Bh"),             # Linux console
    (["-H", "1b", "5b", "31", "31", "7e"], "F1", "00h 3Bh"),       # rxvt
    (["-H", "1b", "5b", "37", "7e"], "Home", "00h 47h"),           # rxvt
    (["-H", "1b", "4f", "41"], "Up", "00h 48h"),                   # application mode
    (["-H", "1b", "5b", "31", "3b", "35", "41"], "Up", "00h 48h"),  # Ctrl-Up
    # An unknown sequence vanishes: the next key shown is the 'z' after it.
    (["-H", "1b", "5b", "39", "39", "7e", "7a"], "char 'z'", "7Ah"),
    (["C-q"], "Ctrl-Q", "11h"),
]


def run_keys_and_normal_end(probe):
    pane = Pane("keys", probe)
    try:
        lines = pane.started()
        check(pane.flags() == "1 1 0",
              "while running: alternate screen, cursor shown, autowrap off: " + pane.flags())
        check_glyphs(lines)
        check_colours(pane)
        for send, name, code in KEYS:
            pane.key(send, name, code)
        pane.keys("C-q")  # the second Ctrl-Q in a row ends it
        check(pane.ended() == "rc=0", "normal end: exit code 0")
    finally:
        pane.close()


def run_resize(probe):
    pane = Pane("resize", probe)
    try:
        pane.started()
        pane.run("resize-window", "-t", "t", "-x", "60", "-y", "20", check=False)
        pane.wait(lambda s: "Please make the terminal at least 80 x 24 (it is 60 x 20)." in s[0],
                  "the too-small notice")
        pane.run("resize-window", "-t", "t", "-x", "80", "-y", "25", check=False)
        lines = pane.wait(lambda s: TITLE in s[0] and "Press keys." in "\n".join(s),
                          "the probe's screen repainted after the resize")
        check_glyphs(lines)
        pane.key(["F5"], "F5", "00h 3Fh")
        # No shell here stops it: the probe takes the terminal back and goes on.
        os.kill(int(pane.file("pid")), 20)  # SIGTSTP
        pane.key(["F6"], "F6", "00h 40h")
        check(pane.flags() == "1 1 0", "after SIGTSTP in an orphaned group: " + pane.flags())
        pane.keys("C-q", "C-q")
        check(pane.ended() == "rc=0", "end after resizing")
    finally:
        pane.close()


def run_killed(probe, signal_number, expected_rc):
    name = "signal%d" % signal_number
    pane = Pane(name, probe)
    try:
        pane.started()
        pane.key(["F1"], "F1", "00h 3Bh")
        os.kill(int(pane.file("pid")), signal_number)
        rc = pane.ended()
        # A crash under a sanitizer ends through its report, not the signal.
        check(rc in expected_rc, "%s: exit status %s, expected %s" % (name, rc, expected_rc))
    finally:
        pane.close()


def main():
    if len(sys.argv) != 2 or shutil.which("tmux") is None or not os.access(sys.argv[1], os.X_OK):
        print("needs tmux and the probe", file=sys.stderr)
        return tmuxlib.SKIP
    probe = os.path.abspath(sys.argv[1])
    run_keys_and_normal_end(probe)
    run_resize(probe)
    run_killed(probe, 15, ["rc=143"])   # SIGTERM
    run_killed(probe, 1, ["rc=129"])    # SIGHUP
    run_killed(probe, 11, ["rc=139", "rc=1"])  # SIGSEGV
    run_killed(probe, 10, ["rc=138"])   # SIGUSR1
    run_killed(probe, 14, ["rc=142"])   # SIGALRM
    run_killed(probe, 27, ["rc=155"])   # SIGPROF
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        return 1
    print("probe in tmux: all good")
    return 0


if __name__ == "__main__":
    sys.exit(main())
