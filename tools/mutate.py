#!/usr/bin/env python3
"""Mutation pass: which tests guard what.

Puts small deliberate bugs ("mutants") into the product's sources one at a time and
runs the fast tests against each: a mutant that some test fails on is killed; one that
every test passes survived, and is either a missing test or a change that cannot be
seen (an equivalent mutant, said so in its entry below).

    tools/mutate.py                  # every mutant; prints the table
    tools/mutate.py --list           # the mutants and whether each still applies
    tools/mutate.py --only csv- dos-replace-sync   # the mutants whose id starts so
    tools/mutate.py --markdown       # the table as Markdown (for a report)

How it works:
- The working tree (tracked and untracked files, as they are now, not what is
  committed) is mirrored into a scratch folder, by default
  $TMPDIR/glimmer-mutate-<uid>-<hash of the tree's path>/src, and built there in
  .../build (RelWithDebInfo, tests on, benchmarks off). The real tree is never
  written to. The mirror and its build stay between runs, so a second run builds only
  what changed.
- First the unmutated mirror is built and its fast tests run; they must pass.
- Then each mutant in turn: its file in the mirror is edited (each pattern must match
  exactly once), the mirror is built (`cmake --build`) and the fast tests run
  (`ctest -LE 'cups|tmux' --stop-on-failure`); then the file is put back as it was,
  whatever happened (an exception, Ctrl-C and SIGTERM included).
- A mutant whose pattern no longer matches (the code moved on) is reported as stale,
  one that matches more than once as ambiguous; neither is run, neither is skipped
  silently. A mutant that does not compile is reported as "no build". A mutant's build
  and tests together get --time-limit seconds; running out counts as killed (a test
  that hangs has caught it).
- The exit status is 0 when every mutant ran and every survivor is marked equivalent,
  1 otherwise (a survivor, a stale, ambiguous or unbuilt mutant), 2 when the unmutated
  tree fails to build or to pass its tests.

A mutant is one entry of MUTANTS: an id (the area first: printable-, printrun-,
stream-, csv-, datafile-, dos-replace-, dos-printer-), the file, one or more edits
(pattern, replacement), and a line saying what goes wrong. Write the pattern long
enough to be unique, and the bug small: a boundary moved by one, a check dropped, a
condition swapped, an fsync or a close check removed or moved. When a mutant survives,
add the test that kills it; when it cannot be killed because nothing observable
changes, give it equivalent="why" and leave it in.

Not part of CI (it builds and tests once per mutant, some tens of minutes in all).
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Mutant:
    def __init__(self, id, file, edits, why, equivalent=None):
        self.id = id
        self.file = file
        self.edits = edits  # [(pattern, replacement), ...], applied in order
        self.why = why
        self.equivalent = equivalent  # why no test can tell, for a known survivor


def M(id, file, find, replace, why, equivalent=None, more=()):
    return Mutant(id, file, [(find, replace)] + list(more), why, equivalent)


PRINTABLE = "printrun/printable.h"
RUN = "printrun/print_run.cpp"
STREAM = "printrun/print_stream.cpp"
READER = "csv/reader.cpp"
DATAFILE = "labels/datafile.cpp"
REPLACE = "dos/replace.cpp"
PRINTER = "dos/printer.cpp"

MUTANTS = [
    # --- the printable-byte rule ---------------------------------------------------------
    M("printable-table-high", PRINTABLE, "(c < 32 || c > 175)", "(c < 32 || c > 176)",
      "the table prints B0h (a shade) as itself"),
    M("printable-table-low", PRINTABLE, "(c < 32 || c > 175)", "(c < 31 || c > 175)",
      "the table passes the control code 1Fh"),
    M("printable-check-high", PRINTABLE, "(((y + 0x50 * kEveryByte)",
      "(((y + 0x4F * kEveryByte)", "the word check misses B0h (so it goes out raw)"),
    M("printable-check-low", PRINTABLE, "(~(y + 0x60 * kEveryByte)",
      "(~(y + 0x61 * kEveryByte)", "the word check misses the control code 1Fh"),
    M("printable-check-mask", PRINTABLE, "keep >= 8 ? ~0ULL", "keep > 8 ? ~0ULL",
      "a whole last word is masked away (a shift by 64)"),
    M("printable-check-stride", PRINTABLE, "i < length; i += 8)", "i < length; i += 16)",
      "the word check skips every other word"),
    # --- the print run -------------------------------------------------------------------
    M("printrun-fast-path", RUN,
      "const bool asTheyAre = !rowUnprintable_[index] || everyCode_;",
      "const bool asTheyAre = margin == 0 || !rowUnprintable_[index] || everyCode_;", "with no margin a line goes out raw, control codes and all"),
    M("printrun-row-unprintable", RUN,
      "rowUnprintable_[index] = rowUnprintable_[index] || plan.lines[index].unprintable;",
      "rowUnprintable_[index] = plan.lines[index].unprintable;",
      "a later label of a row forgets an earlier one's unprintable codes"),
    M("printrun-trailing-blank", RUN, "while (length > 0 && chars[length - 1] == ' ')",
      "while (length > 1 && chars[length - 1] == ' ')",
      "a blank line keeps one trailing blank"),
    M("printrun-trailing-words", RUN, "  while (length >= 8) {\n    // The last byte",
      "  while (length > 8) {\n    // The last byte",
      "the word-at-a-time blank strip stops a word early",
      equivalent="the byte loop after it removes the same blanks; only speed differs"),
    M("printrun-trailing-in-word", RUN, "(63 - std::countl_zero(other)) / 8 + 1;",
      "(63 - std::countl_zero(other)) / 8;",
      "the last character before the trailing blanks is cut off"),
    M("printrun-row-height", RUN, "rowTopToTop_ = std::max<int>(rowTopToTop_, label.topToTop);",
      "rowTopToTop_ = label.topToTop;", "a row takes the last label's height, not the tallest"),
    M("printrun-row-lines", RUN,
      "rowLines_ = std::max(rowLines_, clampLines(label.linesOfText));",
      "rowLines_ = clampLines(label.linesOfText);",
      "a row prints the last label's line count, not the most"),
    M("printrun-row-measure-beyond", RUN, "std::min(count_, next_ + labelsAcross_);",
      "std::min(count_, next_ + labelsAcross_ + 1);",
      "a row is measured with the first label of the next row"),
    M("printrun-empty-lines", RUN, "std::max(rowTopToTop_ - rowLines_, 0);",
      "std::max(rowTopToTop_ - rowLines_ - 1, 0);",
      "one empty line fewer per row when a row goes out whole"),
    M("printrun-empty-lines-slow", RUN, "m <= rowTopToTop_ && !stopped_",
      "m < rowTopToTop_ && !stopped_",
      "one empty line fewer per row when a row goes out line by line"),
    M("printrun-cut-132", RUN, "std::min(width, kRowWidth - rowColumn_ + 1);",
      "std::min(width, kRowWidth - rowColumn_);", "column 132 is lost"),
    M("printrun-gap-swapped", RUN, "label.customSize() ? label.width : label.width + 1;",
      "label.customSize() ? label.width + 1 : label.width;",
      "the blank column between labels goes to Custom Size instead of the presets"),
    M("printrun-row-complete", RUN, "bool complete = rowCount_ >= labelsAcross_ || lastOfRun_;",
      "bool complete = rowCount_ > labelsAcross_ || lastOfRun_;",
      "a row takes one label more than labels across"),
    M("printrun-counter-right-align", RUN, "at[i] = fromEnd <= digitCount ?",
      "at[i] = fromEnd < digitCount ?", "the counter loses its first digit"),
    M("printrun-counter-run-width", RUN, "while (stop < end && *stop == '#') ++stop;",
      "while (stop <= end && *stop == '#') ++stop;",
      "a run of '#' crossing the width is filled past it"),
    M("printrun-counter-step", RUN,
      "if (counter != nullptr) *counter = addWrapping(*counter, label.counterInterval);",
      "{}", "the counter never steps (a row of several labels, or a sink without room)"),
    M("printrun-counter-step-in-place", RUN,
      "      counter = addWrapping(counter, label.counterInterval);\n", "",
      "the counter never steps in rows put straight into the stream's buffer"),
    M("printrun-counter-negative-step", RUN,
      "static_cast<uint32_t>(static_cast<int32_t>(step))",
      "static_cast<uint32_t>(static_cast<uint16_t>(step))",
      "a negative interval counts up by 65536 minus it"),
    M("printrun-counter-restart", RUN, "counterStarted_[slot] = true;",
      "counterStarted_[slot] = false;", "the counter starts over at every copy"),
    M("printrun-image-unprintable", RUN, "if (line.unprintable && !everyCode_) {",
      "if (line.unprintable && everyCode_) {",
      "a row of one label keeps its control and graphics codes"),
    M("printrun-image-empty-lines", RUN,
      "image.emptyLines = std::max<int>(label.topToTop - rowLines, 0);",
      "image.emptyLines = std::max<int>(label.topToTop - rowLines - 1, 0);",
      "a row of one label is one empty line short"),
    M("printrun-image-columns", RUN,
      "image.geometry.columns = leftMargin_ + std::min(labelWidth(label), kRowWidth);",
      "image.geometry.columns = std::min(labelWidth(label), kRowWidth);",
      "a row of one label is measured without its margin (a page too narrow)"),
    M("printrun-in-place-look", RUN, "sinceLook_ + lines + 1 >= lookEvery_",
      "sinceLook_ + lines + 1 > lookEvery_",
      "rows go straight into the buffer past a look at the keyboard that fell due"),
    M("printrun-look-late", RUN, "if (++sinceLook_ >= lookEvery_ && !stopped_)",
      "if (++sinceLook_ > lookEvery_ && !stopped_)", "Esc is looked for one line late"),
    M("printrun-end-error-unwritten", RUN, "} else if (!ended && lineWritten_ && !errorShown_) {",
      "} else if (!ended && !errorShown_) {",
      "an output that could not be made shows the error box when nothing was printed"),
    M("printrun-end-error-dropped", RUN, "} else if (!ended && lineWritten_ && !errorShown_) {",
      "} else if (false) {", "a failure when the output is finished goes unreported"),
    M("printrun-select-last", RUN, "request.firstLabel <= i && i <= request.lastLabel",
      "request.firstLabel <= i && i < request.lastLabel", "the last label of the range is left out"),
    M("printrun-quantity-zero", RUN, "quantity_(std::max<int>(request.quantity, 0))",
      "quantity_(std::max<int>(request.quantity, 1))", "a quantity of 0 prints one copy"),
    M("printrun-copies", RUN, "while (n < max && copy_ <= quantity_ && count_ > 0)",
      "while (n < max && copy_ < quantity_ && count_ > 0)", "one copy fewer"),
    M("printrun-margin-clamp", RUN, "std::clamp<int>(layout_.leftMargin, 0, kMaxMargin)",
      "std::clamp<int>(layout_.leftMargin, 0, kMaxMargin - 1)",
      "the largest margin loses a blank"),
    # --- the print stream ----------------------------------------------------------------
    M("stream-choice-fallback", STREAM, "printerChoice > 4) printerChoice = 1;",
      "printerChoice > 4) printerChoice = 4;",
      "a printer choice out of range goes to OUT.TXT instead of LPT1"),
    M("stream-close-unopened", STREAM,
      "bool ok = error_ == 0 && (file_.isOpen() || file_.png());",
      "bool ok = error_ == 0;", "closing an output that never opened counts as success"),
    M("stream-close-check", STREAM, "if (file_.isOpen() && !file_.close()) ok = false;",
      "if (file_.isOpen()) file_.close();",
      "a failing close (a command's exit status) goes unreported"),
    M("stream-port-write-check", STREAM,
      "} else if (file_.write(buffer_.get(), used_) != used_) {",
      "} else if (file_.write(buffer_.get(), used_) != used_ && false) {",
      "a port write that fails goes unreported"),
    M("stream-port-line-at-once", STREAM, "  writeText(\"\\r\\n\");\n  if (!buffered_) writeOut();",
      "  writeText(\"\\r\\n\");", "a port's line waits for the next look instead of going out"),
    M("stream-block-error", STREAM, "if (error != 0 && error_ == 0) error_ = error;",
      "if (error != 0 && error_ != 0) error_ = error;",
      "a disk file's block that fails to write is forgotten"),
    M("stream-line-fits", STREAM, "used_ + text.size() + 2 <= capacity_",
      "used_ + text.size() + 2 < capacity_", "a line that just fits takes the slower way",
      equivalent="both ways put the same bytes in the buffer"),
    # --- the CSV reader ------------------------------------------------------------------
    M("csv-tie-semicolon", READER, "if (semicolons > commas) delimiter_ = ';';",
      "if (semicolons >= commas) delimiter_ = ';';",
      "a tie between commas and semicolons goes to the semicolon"),
    M("csv-tie-tab", READER, "if (tabs > std::max(commas, semicolons)) delimiter_ = '\\t';",
      "if (tabs >= std::max(commas, semicolons)) delimiter_ = '\\t';",
      "a tie goes to the tab (a header with none of them is read as tab-separated)"),
    M("csv-quote-in-quotes", READER, "for (;;) {\n    bool ended = false;",
      "for (;;) {\n    bool ended = false;\n    quoted = false;",
      "the separator count forgets a quote left open at a block's end"),
    M("csv-fast-doubled-quote", READER, "if (at + 1 >= end_ || b[at + 1] == '\"') return giveUp();",
      "if (at + 1 > end_ || b[at + 1] == '\"') return giveUp();",
      "a quote that is the last byte read is taken as closing",
      equivalent="nothing after the last byte read can end the field, so the fast scan "
      "gives the record up to the careful one either way"),
    M("csv-fast-max-fields", READER,
      "fieldStart = at + 1;\n        if (fields_.size() >= kMaxFields) return giveUp();",
      "fieldStart = at + 1;\n        if (fields_.size() > kMaxFields) return giveUp();",
      "the fast scan lets a row have one column too many"),
    M("csv-max-fields", READER,
      "          ++in;\n          if (spans_.size() >= kMaxFields) return tooWide();\n          continue;\n        }\n        if (c != '\\r'",
      "          ++in;\n          if (spans_.size() > kMaxFields) return tooWide();\n          continue;\n        }\n        if (c != '\\r'",
      "a row of quoted fields may have one column too many"),
    M("csv-crlf", READER,
      "      if (buffer_[start + in] == '\\r') {\n        ++in;\n        if (start + in < end_) {\n          if (buffer_[start + in] == '\\n') ++in;",
      "      if (buffer_[start + in] == '\\r') {\n        ++in;\n        if (start + in < end_) {\n          if (buffer_[start + in] == '\\n') {}",
      "CR LF ends two lines: the row numbers in messages run ahead"),
    M("csv-utf8-mark", READER, "\"\\xEF\\xBB\\xBF\", 3) == 0) pos_ = 3;",
      "\"\\xEF\\xBB\\xBF\", 3) == 0) pos_ = 2;", "a byte of the UTF-8 mark stays in the first field"),
    M("csv-utf16-order", READER, "raw[1] == 0xFE) encoding = \"UTF-16LE\"",
      "raw[1] == 0xFE) encoding = \"UTF-16BE\"", "a little-endian file is read big-endian"),
    M("csv-field-end", READER, "if (mask != 0) return std::min(p + __builtin_ctz(mask), end);",
      "if (mask != 0) return p + __builtin_ctz(mask);",
      "the vector scan reports a separator past the data (the slack)"),
    M("csv-contacts-cr", READER, "if (cr != std::string_view::npos && cr + 1 < line.size()) {",
      "if (cr != std::string_view::npos && cr + 1 <= line.size()) {",
      "a line ending in CR LF leaves an empty line behind it"),
    M("csv-write-trailing-blank", READER, "(field.front() == ' ' || field.back() == ' ')",
      "(field.front() == ' ')", "a field ending in a blank is written without quotes"),
    M("csv-write-lone-empty", READER, "if (fields.size() == 1 && fields[0].empty()) {",
      "if (false) {", "a record of one empty field is written as a line with nothing on it"),
    # --- the datafile --------------------------------------------------------------------
    M("datafile-text-length", DATAFILE, "const int length = std::min<int>(at[0], N);",
      "const int length = std::min<int>(at[0], N - 1);", "a full line loses its last character"),
    M("datafile-width-clamp", DATAFILE,
      "r.width = std::min<uint16_t>(get16(b + kWidthOffset), kLineWidth);",
      "r.width = get16(b + kWidthOffset);", "a width above 40 is loaded as it stands"),
    M("datafile-lines-clamp", DATAFILE, "get16(b + kLinesOfTextOffset), 1, kLines)",
      "get16(b + kLinesOfTextOffset), 0, kLines)", "a label of 0 lines of text is loaded"),
    M("datafile-counter-on", DATAFILE, "b[kCounterOnOffset] != 0 ? 1 : 0",
      "b[kCounterOnOffset] == 1 ? 1 : 0", "a counter byte of 2 reads as off"),
    M("datafile-get16", DATAFILE, "static_cast<uint16_t>(at[0] | (at[1] << 8))",
      "static_cast<uint16_t>(at[0] | (at[1] << 7))", "16-bit fields read wrong above 255"),
    M("datafile-put32", DATAFILE, "for (int i = 0; i < 4; ++i) at[i]",
      "for (int i = 0; i < 3; ++i) at[i]", "the counter start loses its top byte on saving"),
    M("datafile-table-limit", DATAFILE, "std::min<long long>(inFile, kSlots));",
      "std::min<long long>(inFile, kSlots - 1));", "the 200th record is not loaded"),
    M("datafile-read-error", DATAFILE,
      "  if (f.lastError() != 0) {\n    // A disk error part-way",
      "  if (false) {\n    // A disk error part-way",
      "a read error part-way loads what was read as if it were all"),
    M("datafile-unreadable-saved-over", DATAFILE, "  if (datafile.unreadable) {\n    if (dos::exists",
      "  if (false) {\n    if (dos::exists",
      "a datafile that could not be read at start-up is saved over"),
    M("datafile-backup-boundary", DATAFILE, "if ((datafile.recordsNotLoaded > 0 ||",
      "if ((datafile.recordsNotLoaded > 1 ||",
      "a datafile of 201 records is saved over without its backup"),
    M("datafile-size-flags", DATAFILE, "if (set == 1) {", "if (set >= 1) {",
      "a record with two size entries set keeps both"),
    M("datafile-changed-created", DATAFILE, "return !datafile.onDisk || hash != datafile.onDiskHash;",
      "return hash != datafile.onDiskHash;",
      "a datafile created by another program meanwhile is not noticed",
      equivalent="without a datafile the hash kept is 0, which no file hashes to "
      "(FNV-1a of any bytes is not 0 but by a 2^-64 chance)"),
    # --- the atomic replacement and the staged files -------------------------------------
    M("dos-replace-sync-data", REPLACE, "  if (error == 0) error = detail::syncData(fd);\n", "",
      "a replaced file's data is not synced before the rename"),
    M("dos-replace-sync-after-rename", REPLACE,
      "  if (error == 0) error = detail::syncData(fd);\n", "",
      "a replaced file's data is synced only after the rename",
      more=[("  if (error == 0) error = detail::putInPlace(tempPath, target, true);\n",
             "  if (error == 0) error = detail::putInPlace(tempPath, target, true);\n"
             "  if (error == 0) {\n"
             "    const int again = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);\n"
             "    error = detail::syncData(again);\n"
             "    ::close(again);\n"
             "  }\n")]),
    M("dos-replace-sync-folder", REPLACE, "  syncDirectory(directoryOf(target));\n", "",
      "the folder is not synced after the rename"),
    M("dos-replace-sync-folder-first", REPLACE, "  syncDirectory(directoryOf(target));\n", "",
      "the folder is synced before the rename",
      more=[("bool replaceExisting) {\n  if (replaceExisting) {",
             "bool replaceExisting) {\n  syncDirectory(directoryOf(target));\n"
             "  if (replaceExisting) {")]),
    M("dos-replace-close-check", REPLACE,
      "if (int closed = detail::closeData(fd, target); closed != 0 && error == 0)\n"
      "    error = closed;", "detail::closeData(fd, target);",
      "a failing close of the temporary (a delayed write error) is not seen"),
    M("dos-file-close-check", "dos/files.cpp",
      "if (int error = detail::closeData(fd_, name_); error != 0) fail(error);",
      "detail::closeData(fd_, name_);",
      "a File whose close fails reports success (a staged copy is put in place)"),
    M("dos-replace-keep-mode", REPLACE, "if (fchmod(fd, old->st_mode & 07777) != 0) error = errno;",
      "{}", "a replaced file loses its mode"),
    M("dos-replace-write-protected", REPLACE, "if ((st.st_mode & S_IWUSR) == 0) return EACCES;",
      "{}", "a write-protected file is replaced (by the superuser)"),
    M("dos-staged-sync-data", REPLACE,
      "    if (int error = detail::syncData(file_.fd_); error != 0) file_.fail(error);\n", "",
      "a staged file's data is not synced before the rename"),
    M("dos-staged-close-check", REPLACE,
      "if (!file_.close() && error_ == 0) error_ = file_.lastError();", "file_.close();",
      "a staged file whose writes or close failed is put in place"),
    # --- the printer ports ---------------------------------------------------------------
    M("dos-printer-pdf-command", PRINTER,
      "if (value.rfind(\"pdf:\", 0) == 0 || value.rfind(\"pdf|\", 0) == 0) {",
      "if (value.rfind(\"pdf:\", 0) == 0) {", "\"pdf|command\" is taken for a text command"),
    M("dos-printer-exit-status", PRINTER,
      "return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EIO;",
      "return WIFEXITED(status) ? 0 : EIO;", "a command that fails with a status is success"),
    M("dos-printer-cancelled", PRINTER, "  if (cancelled) return ECANCELED;\n", "",
      "a command that was given up counts as finished"),
    M("dos-printer-reason-del", PRINTER, "< 32 || c == 127) c = ' ';", "< 32) c = ' ';",
      "a DEL in a command's message reaches the screen"),
    M("dos-printer-reason-blank-line", PRINTER,
      "if (first == std::string_view::npos) continue;",
      "if (first == std::string_view::npos) return std::string();",
      "a blank last line hides the command's message"),
    M("dos-printer-empty-variable", PRINTER, "if (value != nullptr && *value != '\\0') return",
      "if (value != nullptr) return", "an empty GLIMMER_LPTn is taken as the destination"),
    M("dos-printer-broken-pipe", PRINTER,
      "  if (done < count && *error == EPIPE && command) finish();\n", "",
      "a command that stopped reading is not waited for: its own message is lost"),
]

FAST_TESTS = ["-LE", "cups|tmux"]


# ---------------------------------------------------------------------------------------
# The scratch copy
# ---------------------------------------------------------------------------------------

def tree_files(repo):
    """The files of the working tree as they are now: tracked and untracked, not ignored."""
    out = subprocess.run(["git", "-C", repo, "ls-files", "-z", "--cached", "--others",
                          "--exclude-standard"], check=True, capture_output=True).stdout
    names = [n for n in out.decode().split("\0") if n]
    return [n for n in names if os.path.isfile(os.path.join(repo, n))]


def mirror(repo, src):
    """Makes src a copy of the working tree; a file is written only when it differs, so
    that the mirror's build stays incremental. Files gone from the tree go here too."""
    wanted = set(tree_files(repo))
    for name in sorted(wanted):
        a = os.path.join(repo, name)
        b = os.path.join(src, name)
        if os.path.islink(a):
            target = os.readlink(a)
            if not (os.path.islink(b) and os.readlink(b) == target):
                if os.path.lexists(b):
                    os.remove(b)
                os.makedirs(os.path.dirname(b), exist_ok=True)
                os.symlink(target, b)
            continue
        with open(a, "rb") as f:
            data = f.read()
        if os.path.isfile(b) and not os.path.islink(b):
            with open(b, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(b), exist_ok=True)
        if os.path.lexists(b):
            os.remove(b)
        with open(b, "wb") as f:
            f.write(data)
        shutil.copymode(a, b)
    for top, dirs, files in os.walk(src, topdown=False):
        for name in files:
            path = os.path.join(top, name)
            if os.path.relpath(path, src) not in wanted:
                os.remove(path)
        if top != src and not os.listdir(top):
            os.rmdir(top)


def default_scratch(repo):
    tag = hashlib.sha1(os.path.realpath(repo).encode()).hexdigest()[:10]
    return os.path.join(tempfile.gettempdir(), "glimmer-mutate-%d-%s" % (os.getuid(), tag))


# ---------------------------------------------------------------------------------------
# Building and testing
# ---------------------------------------------------------------------------------------

def run_limited(command, limit, log):
    """Runs command in a process group of its own, its output appended to log; the group
    is killed when limit seconds pass. The exit status, or None on running out."""
    with open(log, "ab") as out:
        out.write(("$ %s\n" % " ".join(command)).encode())
        out.flush()
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            return proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return None
        except BaseException:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise


def configure(src, build, log):
    if os.path.exists(os.path.join(build, "build.ninja")):
        return True
    return run_limited(["cmake", "-S", src, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=ON",
                        "-DGLIMMER_BENCH=OFF"], 600, log) == 0


FAILED_TEST = re.compile(r"Test\s+#\d+: (\S+) \.*\s*\*\*\*(Failed|Timeout|Exception|Not Run)")


def build_and_test(build, jobs, limit, log):
    """("ok" | "tests failed" | "timeout" | "no build", the first failing test or "")."""
    start = time.monotonic()
    status = run_limited(["cmake", "--build", build, "-j%d" % jobs], limit, log)
    if status is None:
        return "timeout", "(the build)"
    if status != 0:
        return "no build", ""
    left = max(1, limit - (time.monotonic() - start))
    mark = os.path.getsize(log)
    status = run_limited(["ctest", "--test-dir", build, "-j%d" % jobs, "--stop-on-failure"]
                         + FAST_TESTS, left, log)
    with open(log, "rb") as f:
        f.seek(mark)
        output = f.read().decode(errors="replace")
    failed = FAILED_TEST.findall(output)
    first = failed[0][0] if failed else ""
    if status is None:
        return "timeout", first
    return ("ok", "") if status == 0 else ("tests failed", first)


# ---------------------------------------------------------------------------------------
# Mutants
# ---------------------------------------------------------------------------------------

# Sources are read and written byte for byte (any byte that is not UTF-8 round-trips).
def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


def write_text(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("utf-8", "surrogateescape"))


def mutated(text, mutant):
    """The mutated text, or (None, what is wrong) when a pattern does not match once."""
    for find, replace in mutant.edits:
        count = text.count(find)
        if count != 1:
            return None, ("stale" if count == 0 else "ambiguous (%d matches)" % count)
        text = text.replace(find, replace, 1)
    return text, ""


def check_ids():
    seen = set()
    for m in MUTANTS:
        if m.id in seen:
            sys.exit("mutate.py: the id %s is given twice" % m.id)
        seen.add(m.id)


def selected(only):
    if not only:
        return list(MUTANTS)
    chosen = [m for m in MUTANTS if any(m.id.startswith(p) for p in only)]
    if not chosen:
        sys.exit("mutate.py: no mutant id starts with %s" % " or ".join(only))
    return chosen


class Restore:
    """Puts a file back as it was however the block is left (SIGTERM is made an
    exception, as Ctrl-C is)."""

    def __init__(self, path, text):
        self.path, self.text = path, text

    def __enter__(self):
        self.old = signal.signal(signal.SIGTERM, self.terminate)
        return self

    @staticmethod
    def terminate(signum, frame):
        raise KeyboardInterrupt

    def __exit__(self, *exc):
        write_text(self.path, self.text)
        signal.signal(signal.SIGTERM, self.old)
        return False


def run_mutant(mutant, src, build, jobs, limit, log):
    path = os.path.join(src, mutant.file)
    if not os.path.isfile(path):
        return "stale", "(no such file)"
    original = read_text(path)
    text, problem = mutated(original, mutant)
    if text is None:
        return problem, ""
    with Restore(path, original):
        write_text(path, text)
        outcome, test = build_and_test(build, jobs, limit, log)
    if outcome in ("tests failed", "timeout"):
        return "killed", test if outcome == "tests failed" else "timeout " + test
    if outcome == "no build":
        return "no build", ""
    return ("equivalent" if mutant.equivalent else "SURVIVED"), ""


# ---------------------------------------------------------------------------------------
# The table
# ---------------------------------------------------------------------------------------

def print_table(rows, markdown):
    if markdown:
        print("| mutant | file | what goes wrong | result | first test to fail |")
        print("| --- | --- | --- | --- | --- |")
        for m, result, test in rows:
            why = m.why + (" (equivalent: %s)" % m.equivalent if m.equivalent else "")
            print("| %s | %s | %s | %s | %s |" % (m.id, m.file, why.replace("|", "\\|"),
                                                  result, test))
    else:
        width = max(len(m.id) for m, _, _ in rows)
        for m, result, test in rows:
            print("%-*s  %-10s  %s%s" % (width, m.id, result, m.why,
                                         ("  [" + test + "]") if test else ""))
            if result == "equivalent":
                print("%-*s  %-10s  (%s)" % (width, "", "", m.equivalent))
    counts = {}
    for _, result, _ in rows:
        key = result.split(" ")[0]
        counts[key] = counts.get(key, 0) + 1
    order = ["applies", "killed", "SURVIVED", "equivalent", "stale", "ambiguous", "no", "not"]
    names = {"no": "no build", "not": "not run"}
    print()
    print("%d mutants: " % len(rows) + ", ".join(
        "%s %d" % (names.get(k, k.lower()), counts[k]) for k in order if k in counts))


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(
        description="Apply each mutant to a scratch copy of the tree and run the fast tests.")
    parser.add_argument("--list", action="store_true",
                        help="list the mutants and whether each still applies; build nothing")
    parser.add_argument("--only", nargs="+", metavar="PREFIX",
                        help="only the mutants whose id starts with one of these")
    parser.add_argument("--jobs", type=int, default=6, help="build and test jobs (default 6)")
    parser.add_argument("--time-limit", type=int, default=600,
                        help="seconds for one mutant's build and tests (default 600)")
    parser.add_argument("--scratch", default=None,
                        help="the scratch folder (default %s)" % default_scratch(repo))
    parser.add_argument("--fresh", action="store_true",
                        help="remove the scratch folder first (a build from nothing)")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    check_ids()
    mutants = selected(args.only)

    if args.list:
        rows = []
        for m in mutants:
            path = os.path.join(repo, m.file)
            problem = "stale (no such file)"
            if os.path.isfile(path):
                _, problem = mutated(read_text(path), m)
            rows.append((m, problem or "applies", ""))
        print_table(rows, args.markdown)
        return 0 if all(r == "applies" for _, r, _ in rows) else 1

    scratch = args.scratch or default_scratch(repo)
    if args.fresh and os.path.exists(scratch):
        shutil.rmtree(scratch)
    src, build = os.path.join(scratch, "src"), os.path.join(scratch, "build")
    log = os.path.join(scratch, "mutate.log")
    os.makedirs(src, exist_ok=True)
    open(log, "w").close()
    print("Mirroring %s into %s (the log: %s)" % (repo, src, log), flush=True)
    mirror(repo, src)
    if not configure(src, build, log):
        print("mutate.py: the scratch copy does not configure (see %s)" % log)
        return 2
    outcome, test = build_and_test(build, args.jobs, max(args.time_limit, 1800), log)
    if outcome != "ok":
        print("mutate.py: the unmutated tree does not pass (%s%s; see %s)" %
              (outcome, " " + test if test else "", log))
        return 2

    rows = []
    try:
        for i, m in enumerate(mutants, 1):
            began = time.monotonic()
            result, test = run_mutant(m, src, build, args.jobs, args.time_limit, log)
            rows.append((m, result, test))
            print("[%d/%d] %s: %s%s (%.0f s)" % (i, len(mutants), m.id, result,
                                               " by " + test if test else "",
                                               time.monotonic() - began), flush=True)
    except KeyboardInterrupt:
        print("\nStopped; the scratch copy is as it was.")
        done = {m.id for m, _, _ in rows}
        rows += [(m, "not run", "") for m in mutants if m.id not in done]
    print()
    print_table(rows, args.markdown)
    bad = [r for _, r, _ in rows if r not in ("killed", "equivalent")]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
