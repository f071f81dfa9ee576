"""Shared by the pagevue tmux tests: a tmux session running the real pagevue on copies
of the shipped documents, and the print streams expected of them."""

import os
import shlex
import shutil

import tmuxlib  # beside this module, on the path that found it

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


class Session(tmuxlib.Tmux):
    """pagevue in a tmux session of 80 x 25, started in a fresh folder holding copies of
    the shipped documents; the test skips when tmux, pagevue or a document is missing."""

    def __init__(self, name):
        super().__init__(None, name)
        self.pagevue = tmuxlib.dist_program("pagevue")
        self.docs = [tmuxlib.dist_path("pagevue.doc"), tmuxlib.dist_path("buysheet.doc")]
        if self.pagevue is None or not all(os.path.exists(d) for d in self.docs):
            raise tmuxlib.Skip("tmux, pagevue or the shipped documents are missing")
        self.folder = None
        self.lines = []

    def start_viewer(self, environment, with_documents=True):
        """Starts pagevue with `environment` added to its own (the printer settings of
        this machine taken out), in a fresh folder that holds the documents or not."""
        docs = self.docs if with_documents else []
        self.folder = tmuxlib.work_folder("pagevue-tmux-")
        self.workdir = self.folder.name
        for doc in docs:
            shutil.copy(doc, self.workdir)
        settings = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in environment.items())
        unset = "-u LPDEST -u PRINTER -u GLIMMER_LPT1"
        command = "env %s %s %s" % (unset, settings, shlex.quote(self.pagevue))
        self.start(tmuxlib.keeping_status(command), {"LANG": "C.UTF-8"})
        self.lines = [line for doc in docs for line in read_document(doc)]

    def row(self, r, screen=None):
        return tmuxlib.row(screen if screen is not None else self.screen(), r)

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

    def close(self):
        self.kill()
        if self.folder:
            self.folder.cleanup()
