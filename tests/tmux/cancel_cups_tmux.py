#!/usr/bin/env python3
"""Ctrl-C in a terminal stops a command-line print through lp to the capturing CUPS
queue of tools/cups-capture: the real glimmer merges a mailing list from a pipe (every
row checked first) into `lp -d labels -o raw`, through a pipeline that stops taking the
print after a megabyte has gone to lp; once glimmer says it waits for the printer,
Ctrl-C ends glimmer (exit status 130, one line), lp is stopped before its input closes,
and no part of the job is ever printed. The same merge to its end prints the whole list
as one job. Skips when no scheduler runs."""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check  # noqa: E402

ROWS = 120000  # about 1.4 MB: more than glimmer reads of a pipe at a time


def title():
    return "glimmer-cancel-test-%d" % os.getpid()


def jobs_titled(name):
    """The ids of the queue's jobs not yet completed that carry this title."""
    listing = subprocess.run(["lpq", "-P", "labels", "-l"], capture_output=True,
                             text=True).stdout.split("\n")
    ids = []
    for i, line in enumerate(listing):
        following = listing[i + 1].split() if i + 1 < len(listing) else []
        if "[job " in line and following and following[0] == name:
            ids.append(line.split("[job ")[1].split()[0])
    return ids


def lp_running(name):
    return subprocess.run(["pgrep", "-f", "^lp -d labels -o raw -t " + name],
                          capture_output=True).returncode == 0


def feed(fifo, rows, stop):
    """Writes the list into the FIFO; keeps it open until `stop` is set, unless the
    whole list is to be read (stop is None)."""
    with open(fifo, "wb") as f:
        f.write(b"Name\r\n")
        try:
            f.write(rows)
            f.flush()
            while stop is not None and not stop.is_set():
                time.sleep(0.05)
        except BrokenPipeError:
            pass


def merge(work, name, rows, interrupt):
    glimmer = tmuxlib.needed_program("glimmer")
    fifo = os.path.join(work, "rows.fifo")
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    # The whole list, then the end of it: the merge checks every row before it prints.
    stop = None
    feeder = threading.Thread(target=feed, args=(fifo, rows, stop))
    feeder.start()
    tmux = tmuxlib.Tmux(work, "glimmer-cancel")
    lp = "lp -d labels -o raw -t %s" % name
    # Stopped, the print stalls after a megabyte, lp still waiting for the rest.
    command = "(head -c 1000000; sleep 30; cat) | %s" % lp if interrupt else lp
    try:
        # The shell traps SIGINT (rather than dying of it) so that it can tell the status.
        tmux.start("trap true INT; %s --merge rows.fifo --template 1 --to "
                   "'|%s'; echo exit-status $?; sleep 30" % (glimmer, command))
        if not interrupt:
            return tmux.wait_for(lambda s: "exit-status" in s, "the merge to end", 60)
        tmux.wait_for(lambda s: "waiting for the printer (Ctrl-C cancels)" in s,
                      "the notice of the wait", 20)
        check(tmuxlib.wait_until(lambda: jobs_titled(name), 20),
              "lp never started the job")
        time.sleep(0.3)  # lp has more of the megabyte on its way to the queue
        tmux.keys("C-c")
        return tmux.wait_for(lambda s: "exit-status" in s, "glimmer to end")
    finally:
        if stop is not None:
            stop.set()
        feeder.join()
        tmux.kill()


def main():
    tmuxlib.need_cups()
    with tmuxlib.work_folder("glimmer-cancel-cups-") as work:
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            f.write(tmuxlib.record("{Name}", ["{Name}"], lines_of_text=1, top_to_top=1))
        name = title()
        marker = b"gqc%d" % os.getpid()
        rows = b"".join(b"%d %s\r\n" % (i, marker) for i in range(ROWS))
        try:
            before = tmuxlib.captured_jobs()
            shown = merge(work, name, rows, interrupt=True)
            check("glimmer: stopped by SIGINT" in shown, "no word of the stop:\n" + shown)
            check("exit-status 130" in shown, "not status 130:\n" + shown)
            check(tmuxlib.wait_until(lambda: not lp_running(name), 5),
                  "lp outlived glimmer")
            # Nothing of it is printed: no captured job holds any of its rows.
            time.sleep(3)
            printed = [p for p in tmuxlib.captured_jobs() - before
                       if marker in tmuxlib.read_file(p)]
            check(printed == [], "part of the stopped job was printed: %s" % printed)

            # To its end, the same merge is one job with every row.
            expected = rows
            before = tmuxlib.captured_jobs()
            shown = merge(work, name + "-whole", rows, interrupt=False)
            check("exit-status 0" in shown, "the whole merge failed:\n" + shown)
            check(tmuxlib.wait_for_job(before, expected) is not None,
                  "no print job holds the whole list")
            return 0
        finally:
            # The stopped job never completes; it is taken out of the queue.
            for job in jobs_titled(name):
                subprocess.run(["cancel", job], capture_output=True)


if __name__ == "__main__":
    tmuxlib.run(main)
