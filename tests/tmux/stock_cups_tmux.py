#!/usr/bin/env python3
"""Prints onto label stock from the real glimmer in tmux through a real CUPS driver
queue: LPT2's printers.toml gives it Avery 5160 and the destination the manual gives,
'pdf|lp -d QUEUE -o media=$GLIMMER_MEDIA -o print-scaling=none', into the cups-pdf queue
"glimmer-pdf" of tools/cups-capture. The driver's PDF keeps the sheet's geometry: US
Letter, each label's words inside its own cell, the grid as the template's cells make
it (read here from the template file), read as pixels. After the run the next starting cell is in
printers.toml. Skips when no scheduler or no such queue is there."""

import glob
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import check, row  # noqa: E402

QUEUE = "glimmer-pdf"
OUTPUT = "/var/tmp/glimmer-pdf"
TEMPLATES = "/usr/share/libglabels-3.0/templates"


def points(length):
    m = re.match(r"^\s*([-+]?[\d.]+)\s*([a-z]*)\s*$", length)
    n, unit = float(m.group(1)), m.group(2)
    return n * {"in": 72, "mm": 72 / 25.4, "cm": 720 / 25.4}.get(unit, 1)


def avery_5160():
    """Paper, cell size, margin and cells of Avery 5160 from its template file."""
    text = open(os.path.join(TEMPLATES, "avery-us-templates.xml")).read()
    start = text.index('<Template brand="Avery" part="5160"')
    body = text[start:text.index("</Template>", start)]
    attr = lambda element, name: re.search(r'\s%s="([^"]*)"' % name, element).group(1)
    label = re.search(r"<Label-rectangle[^>]*>", body).group(0)
    layout = re.search(r"<Layout[^>]*>", body).group(0)
    margin = points(attr(re.search(r"<Markup-margin[^>]*>", body).group(0), "size"))
    cells = [(points(attr(layout, "x0")) + x * points(attr(layout, "dx")),
              points(attr(layout, "y0")) + y * points(attr(layout, "dy")))
             for y in range(int(attr(layout, "ny"))) for x in range(int(attr(layout, "nx")))]
    return points(attr(label, "width")), points(attr(label, "height")), margin, cells


def need_queue():
    tmuxlib.need_cups()
    result = subprocess.run(["lpstat", "-v", QUEUE], capture_output=True, text=True)
    if result.returncode != 0:
        raise tmuxlib.Skip("no cups-pdf queue %s (sh tools/cups-capture sets one up)" % QUEUE)
    if not os.path.isdir(os.path.join(TEMPLATES)):
        raise tmuxlib.Skip("glabels-data is not installed")
    for tool in ("pdfinfo", "pdftoppm"):
        if shutil.which(tool) is None:
            raise tmuxlib.Skip("poppler-utils (%s) is not installed" % tool)


def raster(pdf, dots_per_inch):
    """Page 1 as gray pixels: (width, height, bytes, dots a point)."""
    out = subprocess.run(["pdftoppm", "-gray", "-r", str(dots_per_inch), "-f", "1", "-l", "1",
                          pdf], capture_output=True).stdout
    magic, width, height, _, data = out.split(maxsplit=4)
    check(magic == b"P5", "not a gray picture")
    return int(width), int(height), data, dots_per_inch / 72.0


def ink_box(page, left, top, right, bottom, skip=()):
    """The box (in points) of the dark pixels within left..right, top..bottom, leaving
    out the areas in skip; None when there are none."""
    width, height, data, d = page
    found = None
    for y in range(max(0, int(top * d)), min(height, int(bottom * d) + 1)):
        for x in range(max(0, int(left * d)), min(width, int(right * d) + 1)):
            if data[y * width + x] >= 128:
                continue
            px, py = x / d, y / d
            if any(a <= px <= c and b <= py <= e for a, b, c, e in skip):
                continue
            if found is None:
                found = [px, py, px, py]
            found = [min(found[0], px), min(found[1], py), max(found[2], px), max(found[3], py)]
    return found


def main():
    glimmer = tmuxlib.needed_program("glimmer")
    need_queue()
    title = "glimmer-stock-%d-%d" % (os.getpid(), int(time.time()))
    with tmuxlib.work_folder("glimmer-stock-cups-") as work:
        labels = [("Ada%02d" % k, ["A%02dx" % k, "B%02dyy" % k, "C%02dzzz" % k])
                  for k in range(1, 5)]
        with open(os.path.join(work, "glimmer.dat"), "wb") as f:
            for name, lines in labels:
                f.write(tmuxlib.record(name, lines, width=20, lines_of_text=3, top_to_top=4,
                                       size_flags=(0, 0, 0, 0, 1)))
        with open(os.path.join(work, "gqt.996"), "wb") as f:
            f.write(bytes([2, 0, 0, 3]))  # LPT2
        config = os.path.join(work, ".config", "glimmerquist")
        os.makedirs(config)
        setup = os.path.join(config, "printers.toml")
        with open(setup, "w") as f:
            f.write('[LPT2]\n'
                    'destination = "pdf|lp -d %s -t %s -o media=$GLIMMER_MEDIA '
                    '-o print-scaling=none"\n'
                    'stock = "Avery 5160"\n'
                    'next_cell = 2\n' % (QUEUE, title))

        tmux = tmuxlib.Tmux(work, "glimmer-stock-cups")
        try:
            tmux.start("%s; echo exit-status $?; sleep 30" % glimmer,
                       {"XDG_CONFIG_HOME": os.path.join(work, ".config")})
            tmux.wait_for(lambda s: "4 Labels" in row(s, 1), "the main screen")
            tmux.keys("F3")
            tmux.wait_for(lambda s: "F10 to Print" in row(s, 5), "the print panel")
            tmux.keys("1", "Enter", "4", "F10")
            # The sheet map first: from the port's next cell; Enter prints.
            tmux.wait_for(lambda s: "Start cell    2" in s, "the sheet map")
            tmux.keys("Enter")
            tmux.wait_for(lambda s: "Labels to print" not in s and "F10 to Print" not in row(s, 5),
                          "the print run to end")
            shown = tmux.screen()
            check("Printer Error" not in shown, "a printer error:\n" + shown)
            tmuxlib.wait_until(lambda: "next_cell = 6" in tmuxlib.read_file(setup).decode(),
                               timeout=10)
            check(tmuxlib.read_file(setup).decode().endswith("next_cell = 6\n"),
                  "printers.toml after the run:\n" + tmuxlib.read_file(setup).decode())
            tmux.keys("F8")
            tmux.wait_for(lambda s: "exit-status 0" in s, "the program to end")
        finally:
            tmux.kill()

        pattern = os.path.join(OUTPUT, "*", title + "*.pdf")
        tmuxlib.wait_until(lambda: glob.glob(pattern), timeout=60)
        found = glob.glob(pattern)
        check(found, "the driver wrote no PDF for %s in %s" % (title, OUTPUT))
        pdf = found[0]
        tmuxlib.wait_until(lambda: subprocess.run(["pdfinfo", pdf], capture_output=True).returncode == 0,
                           timeout=20)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        size = re.search(r"Page size: +([\d.]+) x ([\d.]+) pts", info)
        check(size and abs(float(size.group(1)) - 612) < 0.5 and
              abs(float(size.group(2)) - 792) < 0.5, "not US Letter:\n" + info)
        check(re.search(r"Pages: +1\n", info), "one sheet:\n" + info)

        # The driver draws the text as outlines: its page is read as pixels, 2 a point.
        width, height, margin, cells = avery_5160()
        page = raster(pdf, 144)
        inked = set()
        for k in range(1, 5):
            cx, cy = cells[k]  # from cell 2: label k in cell k+1
            box = ink_box(page, cx + margin - 1, cy + margin - 1, cx + width - margin + 1,
                          cy + height - margin + 1)
            check(box is not None, "no ink in the cell of label %d" % k)
            check(abs(box[0] - (cx + margin)) < 1.0 and abs(box[1] - (cy + margin)) < 2.5,
                  "label %d's text starts at %r, not at its cell's margin %r" %
                  (k, box[:2], (cx + margin, cy + margin)))
            inked.add(k)
        others = ink_box(page, 0, 0, 612, 792, skip=[
            (cells[k][0] + margin - 1, cells[k][1] + margin - 1,
             cells[k][0] + width - margin + 1, cells[k][1] + height - margin + 1)
            for k in inked])
        check(others is None, "ink outside the labels' cells at %r" % (others,))
        return 0


if __name__ == "__main__":
    tmuxlib.run(main)
