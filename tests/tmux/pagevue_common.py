"""Shared by the pagevue tmux tests: a tmux session running the real pagevue on copies
of the shipped documents, and the print streams expected of them."""

import os
import shutil
import subprocess
import tempfile
import time

SKIP = 77
KEY_LINE = ("Keys: PgUp, PgDn,  F1\u2219Print Screen  F5\u2219Order Form   F10\u2219"
            "Print All   Esc to Quit")


def read_document(path):
    """The lines of a shipped document as the viewer stores them (code page 437 text,
    two blanks in front)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b"")
    return [b"  " + line[:77] for line in data.split(b"\r\n")[:-1]]


def shown(line):
    """How a stored line reads on the screen (at most the 78 columns of the area)."""
    return line[:78].decode("cp437")


def printed(line):
    return b" " + line + b"\r\n"


def order_form_start(lines):
    for n, line in enumerate(lines):
        if line[2:3] == b"~":
            return n
    return None


def screen_print(lines, top):
    """F1 with `top` (1-based) in the top row."""
    page = [lines[n - 1] if n <= len(lines) else b"" for n in range(top, top + 22)]
    return b"".join(printed(line) for line in page) + b"\f\r\n"


def order_form_print(lines):
    start = order_form_start(lines)
    body = b""
    if start is not None and start < len(lines) - 1:
        body = b"".join(printed(line) for line in lines[start:])
    return body + b"\f\r\n"


def print_all(lines):
    out = b"  Page 1\r\n\r\n\r\n"
    page = 2
    for n, line in enumerate(lines, start=1):
        if line[2:3] == b"~":
            return out + b"\f" + order_form_print(lines)
        out += printed(line)
        if n % 56 == 0:
            out += b"\f  Page %d\r\n\r\n" % page
            page += 1
    return out + b"\f"


class Session:
    """pagevue in a tmux session of 80 x 25, started in a fresh folder holding copies of
    the shipped documents."""

    def __init__(self, name):
        dist = os.environ.get("GLIMMER_DIST", "")
        self.pagevue = os.path.join(dist, "pagevue")
        self.docs = [os.path.join(dist, "pagevue.doc"), os.path.join(dist, "buysheet.doc")]
        self.socket = "%s-%d" % (name, os.getpid())
        self.work = None

    def available(self):
        return (shutil.which("tmux") is not None and os.access(self.pagevue, os.X_OK)
                and all(os.path.exists(d) for d in self.docs))

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True)

    def start(self, environment, with_documents=True):
        self.work = tempfile.mkdtemp(prefix="pagevue-tmux-")
        for doc in self.docs if with_documents else []:
            shutil.copy(doc, self.work)
        settings = " ".join("%s=%s" % (k, shell_quote(v)) for k, v in environment.items())
        unset = "-u LPDEST -u PRINTER -u GLIMMER_LPT1"
        # The shell keeps the exit status in a file: tmux's own report of a dead pane's
        # status is not always there.
        command = "env %s %s %s; echo $? > exit-status; sleep 60" % (
            unset, settings, shell_quote(self.pagevue))
        self.tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", self.work,
                  "-e", "LANG=C.UTF-8", command)
        self.tmux("set-option", "-g", "escape-time", "0")
        self.lines = []
        for doc in self.docs if with_documents else []:
            self.lines += read_document(doc)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def screen(self, colours=False):
        args = ["capture-pane", "-p", "-t", "t"] + (["-e"] if colours else [])
        result = self.tmux(*args, check=False)
        return result.stdout if result.returncode == 0 else ""

    def row(self, r, screen=None):
        rows = (screen if screen is not None else self.screen()).split("\n")
        return rows[r - 1] if r - 1 < len(rows) else ""

    def wait_for(self, predicate, what, timeout=20.0):
        end = time.time() + timeout
        while time.time() < end:
            screen = self.screen()
            if predicate(screen):
                return screen
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.screen()))

    def wait_for_page(self, top, what):
        """The area shows the document from line `top` (1-based) in its top row."""
        def showing(screen):
            for r in range(22):
                n = top + r
                want = shown(self.lines[n - 1]) if n <= len(self.lines) else ""
                got = self.row(r + 3, screen)[1:79].rstrip()
                if got != want.rstrip():
                    return False
            return True
        return self.wait_for(showing, what)

    def exit_status(self, timeout=20.0):
        """The program's exit status once it has ended."""
        path = os.path.join(self.work, "exit-status")
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError("pagevue did not end; screen:\n%s" % self.screen())

    def close(self):
        self.tmux("kill-server", check=False)
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def wait_for_file(path, expected, timeout=20.0):
    """The file's contents once they equal `expected`, or what it held at the timeout."""
    end = time.time() + timeout
    data = b""
    while time.time() < end:
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            if data == expected:
                return data
        time.sleep(0.05)
    return data
