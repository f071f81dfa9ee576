#!/usr/bin/env python3
"""Prints from the real pagevue through the default LPT1 (lp to the CUPS queue LPDEST
names, here the capturing queue of tools/cups-capture): F1 and F5 must each arrive as a
job of its own, byte for byte, while the viewer still runs. Skips when there is no
capturing queue."""

import os
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import pagevue_common as pv  # noqa: E402
import tmuxlib  # noqa: E402
from tmuxlib import check, job_number, wait_for_job  # noqa: E402


def main():
    tmuxlib.need_cups()
    session = pv.Session("pagevue-cups")
    try:
        before = tmuxlib.captured_jobs()
        # LPT1 as shipped: lp to the queue of LPDEST
        session.start_viewer(tmuxlib.capture_queue_environment())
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
        status = session.exit_status("pagevue")
        check(status == 0, "exit status %d" % status)
        print("ok")
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    tmuxlib.run(main)
