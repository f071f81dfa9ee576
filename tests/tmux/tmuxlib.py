"""Shared helpers for the tests that run the real programs in tmux: a private tmux
server at 80 x 25, screen reads, waiting for a screen, and GLIMMER.DAT records."""

import os
import shutil
import struct
import subprocess
import tempfile
import time

RECORD = 303
SKIP = 77


def dist_program(name):
    """The path of a program in the dist folder, or None when it (or tmux) is missing."""
    path = os.path.join(os.environ.get("GLIMMER_DIST", ""), name)
    if shutil.which("tmux") is None or not os.access(path, os.X_OK):
        return None
    return path


def text(length, value):
    """A text field as stored: a length byte, then the characters padded with blanks."""
    data = value.encode("cp437")[:length].ljust(length, b" ")
    return bytes([length]) + data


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
    rows = screen.split("\n")
    return rows[r - 1] if r - 1 < len(rows) else ""


class Tmux:
    """A tmux server of its own with one 80 x 25 session."""

    def __init__(self, workdir, name="glimmer"):
        self.socket = "%s-%d" % (name, os.getpid())
        self.workdir = workdir

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True)

    def start(self, command, env=None):
        args = ["new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", self.workdir]
        for key, value in (env or {}).items():
            args += ["-e", "%s=%s" % (key, value)]
        self.run(*args, command)
        self.run("set-option", "-g", "escape-time", "0")

    def keys(self, *keys):
        self.run("send-keys", "-t", "t", *keys)

    def screen(self, colours=False):
        args = ["capture-pane", "-p", "-t", "t"] + (["-e"] if colours else [])
        result = self.run(*args, check=False)
        return result.stdout if result.returncode == 0 else ""

    def wait_for(self, predicate, what, timeout=20.0):
        end = time.time() + timeout
        while time.time() < end:
            shown = self.screen()
            if predicate(shown):
                return shown
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.screen()))

    def kill(self):
        self.run("kill-server", check=False)


def work_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)
