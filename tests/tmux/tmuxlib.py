"""Shared helpers for the tests that run the real programs in tmux: a private tmux
server at 80 x 25, screen reads, waiting for a screen or a file, GLIMMER.DAT records,
the CUPS capturing queue, and how a script ends."""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

RECORD = 303
SKIP = 77
STATUS_FILE = "exit-status"
CAPTURE = "/var/tmp/capture"  # where the queue of tools/cups-capture leaves each job
CAPTURE_QUEUE = "labels"  # that queue: a test that prints names it (LPDEST), never the
#                           machine's default printer


def dist_path(name):
    """The path of a file in the dist folder (GLIMMER_DIST)."""
    return os.path.join(os.environ.get("GLIMMER_DIST", ""), name)


def dist_program(name):
    """The path of a program in the dist folder, or None when it (or tmux) is missing."""
    path = dist_path(name)
    if shutil.which("tmux") is None or not os.access(path, os.X_OK):
        return None
    return path


class Skip(Exception):
    """What a test needs is not here: run() says why and exits with SKIP."""


def needed_program(name):
    """The path of a program in the dist folder; skips the test when it (or tmux) is
    missing."""
    path = dist_program(name)
    if path is None:
        raise Skip("tmux or the %s program is missing" % name)
    return path


def work_folder(prefix):
    """A fresh temporary folder, removed at the end of a `with` (or by .cleanup())."""
    return tempfile.TemporaryDirectory(prefix=prefix, ignore_cleanup_errors=True)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def text(length, value):
    """A text field as stored: a length byte, then the characters padded with blanks."""
    data = value.encode("cp437")[:length].ljust(length, b" ")
    return bytes([length]) + data


def today_stamp():
    """Today as a label's date field holds it: " 5/ 7/24"."""
    today = time.localtime()
    return "%2d/%2d/%2d" % (today.tm_mon, today.tm_mday, today.tm_year % 100)


def record(name, lines, date=" 1/ 2/89", width=35, lines_of_text=5, top_to_top=6,
           counter_on=0, counter_start=0, counter_interval=1, size_flags=(0, 1, 0, 0, 0)):
    """One 303-byte datafile record."""
    out = b"".join(text(40, line) for line in (list(lines) + [""] * 6)[:6])
    out += text(29, name) + text(8, date)
    out += struct.pack("<HHHBih", width, lines_of_text, top_to_top, counter_on,
                       counter_start, counter_interval)
    out += bytes(size_flags)
    assert len(out) == RECORD
    return out


def fields(data, index):
    """The numeric fields of record index (0-based) of a datafile."""
    base = index * RECORD
    width, lines, top, on, start, interval = struct.unpack_from("<HHHBih", data, base + 285)
    return {"width": width, "lines": lines, "top": top, "counter_on": on,
            "counter_start": start, "counter_interval": interval,
            "size_flags": tuple(data[base + 298:base + 303])}


def row(screen, r):
    """Row r (1-based) of a captured screen, or "" past its end."""
    rows = screen.split("\n")
    return rows[r - 1] if r - 1 < len(rows) else ""


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_until(predicate, timeout=20.0, interval=0.05):
    """True once predicate() holds, False when it has not by the timeout."""
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(interval)
    return False


def wait_for_file(path, done=lambda data: True, timeout=20.0, interval=0.05):
    """The file's contents once done(contents) holds, or what it held at the timeout
    (b"" while it does not exist)."""
    seen = {"data": b""}

    def ready():
        if not os.path.exists(path):
            return False
        seen["data"] = read_file(path)
        return done(seen["data"])

    wait_until(ready, timeout, interval)
    return seen["data"]


def keeping_status(command, linger=60):
    """A shell command line that runs `command`, keeps its exit status in STATUS_FILE of
    the session's folder (tmux's own report of a dead pane's status is not always
    there) and then keeps the pane open for `linger` seconds."""
    return "%s; echo $? > %s; sleep %d" % (command, STATUS_FILE, linger)


class Tmux:
    """A tmux server of its own with one 80 x 25 session, "t", started in workdir.
    join_lines: screen() joins the lines the terminal wrapped, so a long line is found
    whole. utf8: tmux itself runs with -u in the C.UTF-8 locale."""

    def __init__(self, workdir, name="glimmer", join_lines=False, utf8=False):
        self.server = "%s-%d" % (name, os.getpid())
        self.socket = self.server
        self.runs = 1
        self.workdir = workdir
        self.join_lines = join_lines
        self.options = ["-u"] if utf8 else []
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8") if utf8 else None
        self.columns = 80  # the size of the session start() makes
        self.rows = 25

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def run(self, *args, check=True):
        return subprocess.run(["tmux", *self.options, "-L", self.socket, "-f", "/dev/null",
                               *args], check=check, capture_output=True, text=True,
                              env=self.env)

    def start(self, command, env=None):
        """Starts the session on `command`, with `env` added to its environment. The
        programs follow the locale's character set: the pane's is UTF-8 (tmux's own)
        unless `env` names another with LC_ALL or LANG."""
        env = dict(env or {})
        # The user's own printer set-up is never read nor written by a test.
        env.setdefault("XDG_CONFIG_HOME", os.path.join(self.workdir, ".config"))
        if "LC_ALL" not in env:
            env["LC_ALL"] = env.get("LANG", "C.UTF-8")
        args = ["new-session", "-d", "-s", "t", "-x", str(self.columns), "-y", str(self.rows),
                "-c", self.workdir]
        for key, value in env.items():
            args += ["-e", "%s=%s" % (key, value)]
        self.run(*args, command)
        self.run("set-option", "-g", "escape-time", "0")

    def start_again(self, command, env=None):
        """Ends this server and starts the session anew on a server of a socket of its
        own: the old server may not have gone yet."""
        self.kill()
        self.runs += 1
        self.socket = "%s-%d" % (self.server, self.runs)
        self.start(command, env)

    def keys(self, *keys):
        self.run("send-keys", "-t", "t", *keys)

    def type(self, text):
        """Sends the characters of `text` as they are, not as key names."""
        self.run("send-keys", "-t", "t", "-l", text)

    def line(self, text):
        """Types `text` and Enter."""
        self.type(text)
        self.keys("Enter")

    def screen(self, colours=False):
        args = (["capture-pane", "-p", "-t", "t"] + (["-J"] if self.join_lines else [])
                + (["-e"] if colours else []))
        result = self.run(*args, check=False)
        return result.stdout if result.returncode == 0 else ""

    def display(self, format, check=True):
        """tmux's value of `format` for the session (display-message)."""
        return self.run("display-message", "-p", "-t", "t", format, check=check).stdout.strip()

    def alternate(self):
        """Whether the terminal shows its alternate screen."""
        return self.display("#{alternate_on}", check=False) == "1"

    def cursor(self):
        """The terminal cursor as (column, row), 1-based."""
        x, y = self.display("#{cursor_x},#{cursor_y}").split(",")
        return int(x) + 1, int(y) + 1

    def wait_for(self, predicate, what, timeout=20.0):
        """The screen once predicate(screen) holds; fails with the screen at the timeout."""
        seen = {}

        def ready():
            seen["screen"] = self.screen()
            return predicate(seen["screen"])

        if wait_until(ready, timeout):
            return seen["screen"]
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.screen()))

    def exit_status(self, what, timeout=20.0):
        """The exit status that a keeping_status command kept, once `what` has ended."""
        path = os.path.join(self.workdir, STATUS_FILE)
        kept = wait_for_file(path, lambda data: data.strip() != b"", timeout).strip()
        if not kept:
            raise AssertionError("%s did not end; screen:\n%s" % (what, self.screen()))
        return int(kept)

    def coloured_rows(self):
        """The screen row by row, each cell as (character, foreground SGR, background
        SGR); characters in the line-drawing set (between SO and SI, or after ESC ( 0)
        are given as the lines they draw."""
        raw = self.run("capture-pane", "-p", "-e", "-N", "-t", "t", check=False).stdout
        rows = []
        fg, bg, graphics = None, None, False
        for line in raw.split("\n")[:self.rows]:
            cells = []
            for part in re.split(r"(\x1b\[[0-9;]*m|\x0e|\x0f|\x1b\([0B])", line):
                if part in ("\x0e", "\x1b(0"):
                    graphics = True
                elif part in ("\x0f", "\x1b(B"):
                    graphics = False
                elif part.startswith("\x1b["):
                    for p in (part[2:-1].split(";") if part[2:-1] else ["0"]):
                        n = int(p) if p else 0
                        if n == 0:
                            fg, bg = None, None
                        elif 30 <= n <= 37 or 90 <= n <= 97:
                            fg = n
                        elif 40 <= n <= 47:
                            bg = n
                else:
                    cells.extend((DEC_GRAPHICS.get(ch, ch) if graphics else ch, fg, bg)
                                 for ch in part)
            rows.append(cells)
        return rows

    def kill(self):
        self.run("kill-server", check=False)


# What the VT100 line-drawing set shows for the characters the programs use.
DEC_GRAPHICS = {"q": "\u2500", "x": "\u2502", "l": "\u250c", "k": "\u2510", "m": "\u2514",
                "j": "\u2518", "t": "\u251c", "u": "\u2524", "w": "\u252c", "v": "\u2534",
                "n": "\u253c", "a": "\u2592", "0": "\u2588", "~": "\u00b7", "f": "\u00b0"}


def need_cups():
    """Skips the test unless a CUPS scheduler runs with the capturing queue "labels"."""
    try:
        result = subprocess.run(["lpstat", "-r"], capture_output=True, text=True)
        running = result.returncode == 0 and "scheduler is running" in result.stdout
        device = subprocess.run(["lpstat", "-v", CAPTURE_QUEUE], capture_output=True,
                                text=True).stdout
    except FileNotFoundError:
        running, device = False, ""
    if not running:
        raise Skip("no CUPS scheduler is running (sudo sh tools/cups-capture sets one up)")
    if "%s: capture:" % CAPTURE_QUEUE not in device or not os.path.isdir(CAPTURE):
        raise Skip("no capturing queue %s (sudo sh tools/cups-capture sets it up)"
                   % CAPTURE_QUEUE)


def capture_queue_environment():
    """What a program that prints through lp needs to print to the capturing queue."""
    return {"LPDEST": CAPTURE_QUEUE}


def captured_jobs():
    return set(glob.glob(os.path.join(CAPTURE, "*.out")))


def job_number(path):
    name = os.path.basename(path)[:-4]
    return int(name) if name.isdigit() else -1


def wait_for_job(before, expected, timeout=30.0):
    """The capture file of a job that arrived since `before` holding exactly `expected`,
    or None. Other tests may print to the same queue meanwhile, so jobs are told apart by
    their contents; a print that did not come as a job of its own matches none."""
    found = {"path": None}

    def readable(path):
        try:
            return read_file(path)
        except OSError:  # another user's job
            return None

    def arrived():
        new = sorted(captured_jobs() - before, key=job_number)
        found["path"] = next((path for path in new if readable(path) == expected), None)
        return found["path"] is not None

    wait_until(arrived, timeout, 0.1)
    return found["path"]


def run(main):
    """Exits with what main() returns; a failed check exits with 1 and says what failed,
    a skip with SKIP and why."""
    try:
        status = main()
    except Skip as reason:
        print(reason)
        status = SKIP
    except AssertionError as failure:
        traceback.print_exc()
        print("FAILED: %s" % failure)
        status = 1
    sys.exit(status)
