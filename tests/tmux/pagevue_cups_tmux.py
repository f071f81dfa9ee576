#!/usr/bin/env python3
"""Prints from the real pagevue through the default LPT1 (lp to the default CUPS queue):
F1 and F5 must each arrive as a job of its own, byte for byte, while the viewer still
runs. Needs the capturing queue of tools/cups-capture; skips when no scheduler runs."""

import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import pagevue_common as pv  # noqa: E402

CAPTURE = "/var/tmp/capture"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def scheduler_running():
    try:
        result = subprocess.run(["lpstat", "-r"], capture_output=True, text=True)
    except FileNotFoundError:
        return False
    return result.returncode == 0 and "not running" not in result.stdout


def captured():
    return set(glob.glob(os.path.join(CAPTURE, "*.out")))


def job_number(path):
    name = os.path.basename(path)[:-4]
    return int(name) if name.isdigit() else -1


def wait_for_job(before, expected, timeout=30.0):
    """The capture file of a job that arrived since `before` holding exactly `expected`.
    Other tests may print to the same queue meanwhile, so jobs are told apart by their
    contents; a print that did not come as a job of its own matches none."""
    end = time.time() + timeout
    while time.time() < end:
        for path in sorted(captured() - before, key=job_number):
            if contents(path) == expected:
                return path
        time.sleep(0.1)
    return None


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    if not scheduler_running():
        print("no CUPS scheduler is running (sh tools/cups-capture sets one up)")
        return pv.SKIP
    if not os.path.isdir(CAPTURE):
        print("no capturing queue (sh tools/cups-capture sets one up)")
        return pv.SKIP
    session = pv.Session("pagevue-cups")
    if not session.available():
        print("tmux, pagevue or the shipped documents are missing")
        return pv.SKIP
    try:
        before = captured()
        session.start({})  # LPT1 as shipped: lp to the default queue
        lines = session.lines
        session.wait_for(lambda s: session.row(1, s).startswith(pv.KEY_LINE), "the key line")
        session.keys("PageDown")
        session.wait_for_page(22, "the second page")

        session.keys("F1")
        first = wait_for_job(before, pv.screen_print(lines, 22))
        check(first is not None, "no job holds exactly the screen's 22 lines")

        session.keys("F5")
        second = wait_for_job(before | {first}, pv.order_form_print(lines))
        check(second is not None, "no job holds exactly the order form")
        check(job_number(first) < job_number(second), "the jobs came in the wrong order")

        session.keys("Escape")
        status = session.exit_status()
        check(status == 0, "exit status %d" % status)
        print("ok")
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
