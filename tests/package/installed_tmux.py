#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix, as a user installs the product: the layout,
--help and --version of every program without a terminal, the manual pages as man
shows them, and the installed programs in tmux, each started from a folder of its own:
pagevue shows the installed manual, glimmer offers the installed starting datafile and
S loads a copy of it, also when glimmer is started through a symbolic link. The dist
glimmer, which is not installed, asks the missing-datafile question as it always did.
The desktop entry's command, run as a launcher runs it, makes ~/glimmer-labels with the
starting datafile and shows its labels."""

import configparser
import gzip
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.environ.get("GLIMMER_TMUX_LIB", os.path.dirname(__file__)))
import tmuxlib  # noqa: E402
from tmuxlib import RECORD, Skip, check, row  # noqa: E402

VERSION = os.environ.get("GLIMMER_VERSION", "")
RELEASE_DATE = os.environ.get("GLIMMER_RELEASE_DATE", "")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "ENVIRONMENT",
            "EXIT STATUS"]
SOURCE = os.environ.get("GLIMMER_SOURCE", "")


def in_ci():
    return os.environ.get("CI", "") not in ("", "0", "false")


def no_terminal(command):
    """Runs a command with no terminal anywhere: standard input from /dev/null, the
    output into pipes, no TERM."""
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, env=env, timeout=30, start_new_session=True)


def installed_files(prefix):
    found = set()
    for folder, _, names in os.walk(prefix):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), prefix))
    return found


def check_layout(prefix, dist):
    expected = {
        "bin/glimmer", "bin/pagevue",
        "share/man/man1/glimmer.1.gz", "share/man/man1/pagevue.1.gz",
        "share/doc/glimmerquist/pagevue.doc", "share/doc/glimmerquist/buysheet.doc",
        "share/doc/glimmerquist/README.md", "share/doc/glimmerquist/copyright",
        "share/doc/glimmerquist/changelog.gz",
        "share/glimmerquist/glimmer.dat",
        "share/applications/glimmerquist.desktop",
        "share/icons/hicolor/scalable/apps/glimmerquist.svg",
    }
    found = installed_files(prefix)
    check(found == expected, "installed %s, expected %s" % (sorted(found), sorted(expected)))
    for program in ("glimmer", "pagevue"):
        check(os.access(os.path.join(prefix, "bin", program), os.X_OK),
              "bin/%s is not executable" % program)
    for installed, shipped in (("share/glimmerquist/glimmer.dat", "glimmer.dat"),
                               ("share/doc/glimmerquist/pagevue.doc", "pagevue.doc"),
                               ("share/doc/glimmerquist/buysheet.doc", "buysheet.doc")):
        check(tmuxlib.read_file(os.path.join(prefix, installed)) ==
              tmuxlib.read_file(os.path.join(dist, shipped)),
              "%s differs from the dist folder's %s" % (installed, shipped))
    if SOURCE:
        check(tmuxlib.read_file(os.path.join(prefix, "share/doc/glimmerquist/README.md")) ==
              tmuxlib.read_file(os.path.join(SOURCE, "README.md")), "README.md differs")


def check_help_and_version(prefix, dist):
    programs = {"glimmer": os.path.join(prefix, "bin/glimmer"),
                "pagevue": os.path.join(prefix, "bin/pagevue"),
                "install": os.path.join(dist, "install")}
    for name, path in programs.items():
        version = no_terminal([path, "--version"])
        check(version.returncode == 0 and VERSION in version.stdout
              and version.stdout.endswith("\n") and "\x1b" not in version.stdout,
              "%s --version: %d %r %r" % (name, version.returncode, version.stdout,
                                          version.stderr))
        usage = no_terminal([path, "--help"])
        check(usage.returncode == 0 and usage.stdout.startswith("Usage: %s" % name)
              and "\x1b" not in usage.stdout and usage.stderr == "",
              "%s --help: %d %r %r" % (name, usage.returncode, usage.stdout[:200],
                                       usage.stderr))


def check_man_pages(prefix):
    for page in ("glimmer.1", "pagevue.1"):
        path = os.path.join(prefix, "share/man/man1", page + ".gz")
        if shutil.which("groff"):
            with gzip.open(path, "rt") as f:
                source = f.read()
            check(".TH %s 1 \"%s\"" % (page[:-2].upper(), RELEASE_DATE) in source,
                  "%s is not dated %s in ISO form" % (page, RELEASE_DATE))
            lint = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=source,
                                  capture_output=True, text=True)
            check(lint.returncode == 0 and lint.stderr == "",
                  "groff warns about %s: %s" % (page, lint.stderr))
        if shutil.which("man") is None:
            if in_ci():
                raise AssertionError("man is not installed")
            print("man is not installed: %s not shown" % page)
            continue
        shown = subprocess.run(["man", "-l", path], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MANPAGER="cat",
                                        PAGER="cat", LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        check(shown.returncode == 0, "man -l %s: %s" % (page, shown.stderr))
        lines = shown.stdout.split("\n")
        headings = [line for line in lines if line and not line[0].isspace()]
        for section in SECTIONS:
            check(section in headings, "%s has no %s section: %s" % (page, section, headings))
        environment = shown.stdout[shown.stdout.index("\nENVIRONMENT"):]
        variables = ["GLIMMER_LPT1", "NO_COLOR"]
        if page == "glimmer.1":
            variables += ["GLIMMER_LPT2", "GLIMMER_LPT3", "GLIMMER_LABELS"]
        for variable in variables:
            check(variable in environment, "%s: %s not under ENVIRONMENT" % (page, variable))
        check(VERSION in lines[-2], "%s footer without the version: %r" % (page, lines[-2]))


def check_pagevue_anywhere(prefix):
    with tmuxlib.work_folder("glimmer-installed-pv-") as work, \
            tmuxlib.Tmux(work, "glimmer-installed-pv", utf8=True) as tmux:
        tmux.start(tmuxlib.keeping_status(os.path.join(prefix, "bin/pagevue")),
                   {"GLIMMER_LPT1": os.path.join(work, "lpt1.out")})
        tmux.wait_for(lambda s: row(s, 1).startswith("Keys: PgUp, PgDn,")
                      and "G L I M M E R Q U I S T" in row(s, 3),
                      "the installed manual in an empty folder")
        tmux.keys("Escape")
        check(tmux.exit_status("pagevue") == 0, "pagevue did not end with 0")


def question_rows(screen):
    return [row(screen, r).rstrip() for r in range(1, 8)]


def check_glimmer_offers_starting_datafile(prefix, dist):
    starting = os.path.join(prefix, "share/glimmerquist/glimmer.dat")
    data = tmuxlib.read_file(starting)
    labels = len(data) // RECORD
    with tmuxlib.work_folder("glimmer-installed-g-") as work, \
            tmuxlib.Tmux(work, "glimmer-installed-g", utf8=True) as tmux:
        folder = os.path.join(work, "labels")
        os.mkdir(folder)
        tmux.workdir = folder
        tmux.start(tmuxlib.keeping_status(os.path.join(prefix, "bin/glimmer")))
        shown = tmux.wait_for(lambda s: "Y  a new, empty datafile" in s, "the offer")
        check(question_rows(shown) == [
            "Error, the datafile GLIMMER.DAT is missing.",
            "Do you want to start a new datafile?  (Y/N)",
            "",
            "  Y  a new, empty datafile",
            "  S  a copy of the starting datafile, with its sample labels:",
            "       " + starting,
            "  N  end the program (Esc too)"], "the offer:\n%s" % shown)
        tmux.keys("s")
        tmux.wait_for(lambda s: "%d Labels" % labels in row(s, 1) and "Alt-E" in row(s, 25),
                      "the main screen with the sample labels")
        check(tmuxlib.read_file(os.path.join(folder, "glimmer.dat")) == data,
              "the datafile here is not a copy of the starting datafile")
        tmux.keys("C-q")
        tmux.wait_for(lambda s: " Quit Glimmerquist? " in s, "the quit box")
        tmux.keys("Enter")
        check(tmux.exit_status("glimmer") == 0, "glimmer did not end with 0")

        # Through a symbolic link in another folder: the real folder's installation.
        linked = os.path.join(work, "on-path")
        os.mkdir(linked)
        os.symlink(os.path.join(prefix, "bin/glimmer"), os.path.join(linked, "glimmer"))
        other = os.path.join(work, "other")
        os.mkdir(other)
        tmux.workdir = other
        tmux.start_again(tmuxlib.keeping_status(os.path.join(linked, "glimmer")))
        shown = tmux.wait_for(lambda s: "Y  a new, empty datafile" in s,
                              "the offer through a link")
        check(starting in shown, "the offer names another file:\n%s" % shown)
        tmux.keys("Escape")
        check(tmux.exit_status("glimmer") == 0, "glimmer did not end with 0")
        check("glimmer.dat" not in os.listdir(other), "Esc left a datafile")

        # The dist glimmer has no installation beside it: the two lines alone.
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        tmux.workdir = empty
        tmux.start_again(tmuxlib.keeping_status(os.path.join(dist, "glimmer")))
        shown = tmux.wait_for(lambda s: "(Y/N)" in row(s, 2), "the question")
        check(question_rows(shown)[2:] == [""] * 5, "more than the question:\n%s" % shown)
        tmux.keys("n")
        check(tmux.exit_status("glimmer") == 0, "glimmer did not end with 0")


def desktop_command(prefix):
    """The Exec line of the installed desktop entry as a launcher splits it."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(prefix, "share/applications/glimmerquist.desktop"))
    section = entry["Desktop Entry"]
    check(section.get("Terminal") == "true", "the entry does not run in a terminal")
    check(section.get("Icon") == "glimmerquist", "the entry's icon: %r" % section.get("Icon"))
    return shlex.split(section["Exec"])


def check_desktop_entry(prefix):
    command = desktop_command(prefix)
    check(command == ["glimmer", "--dir", "~/glimmer-labels"], "Exec: %r" % command)
    data = tmuxlib.read_file(os.path.join(prefix, "share/glimmerquist/glimmer.dat"))
    with tmuxlib.work_folder("glimmer-installed-desktop-") as home, \
            tmuxlib.Tmux(home, "glimmer-installed-desktop", utf8=True) as tmux:
        # As a launcher starts it: the word handed over as it is, no shell to expand ~;
        # glimmer found on PATH, in the installation's bin.
        path = os.path.join(prefix, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        argv = " ".join(shlex.quote(word) for word in ["env", "PATH=" + path] + command)
        tmux.start(tmuxlib.keeping_status(argv), {"HOME": home})
        tmux.wait_for(lambda s: "%d Labels" % (len(data) // RECORD) in row(s, 1)
                      and "Alt-E" in row(s, 25), "the sample labels in a new folder")
        labels = os.path.join(home, "glimmer-labels")
        check(tmuxlib.read_file(os.path.join(labels, "glimmer.dat")) == data,
              "the new folder does not hold the starting datafile")
        tmux.keys("F8")
        check(tmux.exit_status("glimmer") == 0, "glimmer did not end with 0")
        check(os.path.exists(os.path.join(labels, "gqt.996")), "nothing saved in the folder")
        check("~" not in os.listdir(home), "a folder named ~ was made")


def main():
    build = os.environ.get("GLIMMER_BUILD", "")
    dist = os.environ.get("GLIMMER_DIST", "")
    cmake = os.environ.get("GLIMMER_CMAKE", "cmake")
    if shutil.which("tmux") is None:
        raise Skip("tmux is missing")
    with tmuxlib.work_folder("glimmer-prefix-") as prefix:
        done = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                              capture_output=True, text=True)
        check(done.returncode == 0, "cmake --install failed:\n%s%s" % (done.stdout,
                                                                      done.stderr))
        check_layout(prefix, dist)
        check_help_and_version(prefix, dist)
        check_man_pages(prefix)
        check_pagevue_anywhere(prefix)
        check_glimmer_offers_starting_datafile(prefix, dist)
        check_desktop_entry(prefix)
    return 0


if __name__ == "__main__":
    tmuxlib.run(main)
