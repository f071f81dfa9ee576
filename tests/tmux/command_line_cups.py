#!/usr/bin/env python3
"""Runs the real glimmer's command-line modes without a terminal (no TERM, standard input
from /dev/null) and prints through LPT1 as shipped: lp to the CUPS queue LPDEST names,
the capturing queue of tools/cups-capture. --print of two labels across gives the bytes
of the F10 run, as one job; --merge of a mailing list through label 1 gives its rows.
Skips when there is no capturing queue."""

import os
import subprocess
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check  # noqa: E402


def glimmer_program():
    path = tmuxlib.dist_path("glimmer")
    if not os.access(path, os.X_OK):
        raise tmuxlib.Skip("the glimmer program is missing")
    return path


def run(glimmer, work, *args):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TERM", "GLIMMER_LPT1", "PRINTER")}
    env.update(tmuxlib.capture_queue_environment())
    # LPT1 as shipped, not as the user's own printers.toml may name it.
    env["XDG_CONFIG_HOME"] = os.path.join(work, ".config")
    result = subprocess.run([glimmer, *args], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    return result.returncode, result.stdout, result.stderr


def main():
    glimmer = glimmer_program()
    tmuxlib.need_cups()
    with tmuxlib.work_folder("glimmer-cli-cups-") as work:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(tmuxlib.record("Alice", ["Alice Smith", "12 Oak Lane", "Springfield"]))
            f.write(tmuxlib.record("Bob", ["Bob Jones", "9 Elm St", "Shelbyville", "", "USA"]))
        with open(os.path.join(work, "gqt.996"), "wb") as f:
            f.write(bytes([1, 0, 0, 3]))  # LPT1

        before = tmuxlib.captured_jobs()
        status, out, err = run(glimmer, work, "--print", "1-2", "--across", "2", "--margin",
                               "2")
        check(status == 0 and out == b"" and err == b"", (status, out, err))
        a = ["Alice Smith", "12 Oak Lane", "Springfield", "", ""]
        b = ["Bob Jones", "9 Elm St", "Shelbyville", "", "USA"]
        expected = b"".join(("  " + (left.ljust(36) + right).rstrip()).encode() + b"\r\n"
                            for left, right in zip(a, b)) + b"\r\n"
        check(tmuxlib.wait_for_job(before, expected) is not None,
              "no print job holds exactly the two labels across")

        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(tmuxlib.record("{Name}", ["{Name}", "{City}"], lines_of_text=2,
                                   top_to_top=3))
        with open(os.path.join(work, "list.csv"), "wb") as f:
            f.write("Name,City\r\nZo\u00eb,K\u00f8ge\r\nAnn,\u0141\u00f3d\u017a\r\n"
                    .encode("utf-8"))
        before = tmuxlib.captured_jobs()
        status, out, err = run(glimmer, work, "--merge", "list.csv", "--template", "1")
        check(status == 0 and err == b"", (status, out, err))
        expected = b"Zo\x89\r\nKoge\r\n\r\nAnn\r\nL\xa2dz\r\n\r\n"
        check(tmuxlib.wait_for_job(before, expected) is not None,
              "no print job holds exactly the merged rows")

        status, out, err = run(glimmer, work, "--merge", "list.csv")
        check(status == 2 and err.count(b"\n") == 1 and out == b"", (status, out, err))
        check(tmuxlib.read_file(os.path.join(work, "gqt.996")) == bytes([1, 0, 0, 3]),
              "the settings file changed")
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
