// The command-line modes: labels out to CSV and in from it, a CSV printed through a
// template label, and a range of labels printed as F10 prints them. None of them needs
// the screen; each reads GLIMMER.DAT in the current directory and leaves GQT.996 as it
// is.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "dos/dos.h"
#include "glimmer/command_line.h"
#include "glimmer/command_output.h"
#include "glimmer/mode_guard.h"
#include "glimmer/stock_mode.h"
#include "labels/labels.h"
#include "printrun/printrun.h"

namespace glimmer {

namespace {

// ---------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------

ModeResult failure(const std::string& what) { return {1, {}, "glimmer: " + what + "\n"}; }

// "1 label", "2 labels".
std::string count(long long n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// A line on standard error for each row left out as bad.
void noteSkipped(const std::vector<std::string>& skipped, const std::string& file,
                 ModeResult& result) {
  for (const std::string& why : skipped)
    result.err.append("glimmer: ")
        .append(file)
        .append(": ")
        .append(why)
        .append("; skipped\n");
}

// Loading without the screen: it only notes a datafile larger than the table or with a
// ragged end.
class QuietLoad : public labels::LoadProgress {
 public:
  void recordsNotLoaded(int recordsInFile) override { inFile = recordsInFile; }
  void raggedEnd(long long bytes) override { ragged = bytes; }
  int inFile = 0;        // records in a datafile larger than the table, else 0
  long long ragged = 0;  // bytes after the last whole record
};

// How to start the full screen on this run's labels folder: here, or on the folder that
// --dir or GLIMMER_LABELS named (quoted for the shell when it needs to be).
std::string startingHere(const CommandLine& line) {
  const std::string folder = labelsFolder(line);
  if (folder.empty()) return "start glimmer here";
  const bool plain =
      folder.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./~+-"
          ",:@%") == std::string::npos;
  if (plain) return "start glimmer --dir " + folder;
  std::string quoted = "'";
  for (const char c : folder)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "start glimmer --dir " + quoted + "'";
}

// The emergency copies that wait for the full screen to be loaded or removed: a line
// for standard error, or nothing.
std::string waitingCopies(const CommandLine& line) {
  const std::vector<labels::EmergencyCopyInfo> copies = labels::findEmergencyCopies();
  if (copies.empty()) return {};
  if (copies.size() == 1)
    return "glimmer: the emergency copy " + labels::shownName(copies[0].name) +
           " holds labels that are not in GLIMMER.DAT; " + startingHere(line) +
           " to load or remove it\n";
  std::string names;
  for (size_t i = 0; i < copies.size() && i < 3; ++i)
    names += (i > 0 ? ", " : "") + labels::shownName(copies[i].name);
  if (copies.size() > 3) names += ", ...";
  return "glimmer: " + std::to_string(copies.size()) + " emergency copies (" + names +
         ") hold labels that are not in GLIMMER.DAT; " + startingHere(line) +
         " to load or remove them\n";
}

bool loadTableOnly(labels::LabelTable& table, labels::DatafileState& datafile,
                   bool missingIsEmpty, ModeResult& result) {
  QuietLoad quiet;
  const labels::LoadResult load = labels::loadLabels(table, datafile, quiet);
  if (load.outcome == labels::LoadResult::Unreadable) {
    result = failure("GLIMMER.DAT cannot be read (" + load.reason + ")");
    return false;
  }
  if (load.outcome == labels::LoadResult::Missing) {
    if (!missingIsEmpty) {
      result = failure("there is no GLIMMER.DAT in this directory");
      return false;
    }
    table.startEmpty();
  }
  if (quiet.inFile > 0)
    result.err += "glimmer: GLIMMER.DAT holds " + std::to_string(quiet.inFile) +
                  " labels; only the first 200 are used\n";
  if (quiet.ragged > 0)
    result.err += "glimmer: GLIMMER.DAT ends in " + std::to_string(quiet.ragged) +
                  (quiet.ragged == 1 ? " byte that is not a whole label; it is"
                                     : " bytes that are not a whole label; they are") +
                  " not used\n";
  return true;
}

// The labels of GLIMMER.DAT. False (and why) when it is unreadable, or missing and a
// missing one will not do. Emergency copies waiting are told either way.
bool loadTable(const CommandLine& line, labels::LabelTable& table,
               labels::DatafileState& datafile, bool missingIsEmpty, ModeResult& result) {
  const std::string waiting = waitingCopies(line);
  const bool loaded = loadTableOnly(table, datafile, missingIsEmpty, result);
  result.err += waiting;
  return loaded;
}

// The store's file that an output to this native path would write onto (empty: none),
// and the mode's failure for it: nothing is written.
bool ontoTheStore(const std::string& given, const std::string& nativePath,
                  ModeResult& result) {
  const std::string file = labels::storeFileUnder(nativePath);
  if (file.empty()) return false;
  result = failure(given + " is " + labels::shownName(file) +
                   ", one of the labels' own files; nothing was written");
  return true;
}

// A CSV to read: a file, or "-" for standard input.
dos::File openCsv(const std::string& name) {
  return name == "-" ? dos::File::standardInput() : dos::File::openReadAny(name);
}

std::string nameOf(const std::string& file) {
  return file == "-" ? "standard input" : file;
}

// How the CSV's bytes are read: as --delimiter and --encoding say, else as found.
csv::ReadOptions readOptions(const CommandLine& line) {
  return csv::ReadOptions{line.delimiter, line.encoding};
}

// The header row of a CSV; false (and why) when there is none.
bool readHeader(csv::Reader& reader, const std::string& file, ModeResult& result) {
  if (reader.next()) return true;
  result = failure(reader.failed() ? nameOf(file) + ": " + reader.error()
                                   : nameOf(file) + " is empty: a header row is needed");
  return false;
}

// The template label: a label in use.
bool templateLabel(const labels::LabelTable& table, int slot, labels::LabelRecord& label,
                   ModeResult& result) {
  if (!table.inUse(slot)) {
    result = failure("label " + std::to_string(slot) +
                     " is not in use, so it cannot be the template");
    return false;
  }
  label = table[slot];
  return true;
}

// ---------------------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------------------

ModeResult exportMode(const CommandLine& line) {
  ModeResult result;
  if (line.file != "-" && ontoTheStore(line.file, line.file, result)) return result;
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(line, *table, datafile, false, result)) return result;
  const std::string text = csv::exportLabels(*table);
  std::string reason;
  if (line.file == "-") {
    dos::File out = dos::File::standardOutput();
    if (!out.writeAll(text) || !out.close())
      return failure(std::string("standard output: ") + std::strerror(out.lastError()));
    return result;
  }
  if (!dos::replaceFilePath(line.file, text, &reason))
    return failure(line.file + " cannot be written (" + reason + ")");
  return result;
}

// ---------------------------------------------------------------------------------------
// Import
// ---------------------------------------------------------------------------------------

// The labels are written: not while another Glimmerquist works on them.
base::Status lockForImport(dos::DirectoryLock& lock) {
  if (labels::lockDatafile(lock) != dos::DirectoryLock::Outcome::HeldElsewhere) return {};
  const std::string who =
      lock.holder() > 0 ? " (process " + std::to_string(lock.holder()) + ")" : "";
  return base::fail("GLIMMER.DAT in this folder is in use by another Glimmerquist" + who +
                    "; nothing was imported");
}

// A row made a label: through the label columns, or through the template label.
class RowsToLabels {
 public:
  // A header that names no label column, or misses a field of the template: its reason.
  base::Status useHeader(const labels::LabelRecord* templateRecord,
                         const csv::Reader& reader) {
    std::string error;
    templated_ = templateRecord != nullptr;
    if (templated_ ? form_.compile(*templateRecord, reader.fields(), error)
                   : columns_.useHeader(reader.fields(), error))
      return {};
    return base::fail(error + csv::headerHint(reader.fields(), reader.delimiter()));
  }
  bool fill(const csv::Reader& reader, const labels::DateText& today,
            const csv::ImportRules& rules, labels::LabelRecord& label,
            std::string& error) {
    return templated_
               ? form_.fill(reader.fields(), reader.row(), today, rules, label, error)
               : columns_.fill(reader.fields(), reader.row(), today, rules, label, error);
  }

 private:
  bool templated_ = false;
  csv::LabelColumns columns_;
  csv::Template form_;
};

// A row that gives a label neither name nor text would be a label not in use.
bool givesNoLabel(const labels::LabelRecord& label) {
  bool blank = label.labelName.isBlank();
  for (const labels::LineText& text : label.textLines) blank = blank && text.isBlank();
  return blank;
}

// What the chosen rows gave, before anything is stored.
struct ImportedRows {
  std::vector<labels::LabelRecord> labels;  // as many as fit in the free slots
  std::vector<std::string> skipped;         // why each row left out was
  long labelRows = 0;                       // rows that give a label, fitting or not
  long blankRows = 0;                       // rows that give a label no name or text
};

// Every chosen row is read and checked; the labels wait in rows. The reason (without
// the file's name) when a row is refused or the file cannot be read on.
base::Status readRows(csv::Reader& reader, RowsToLabels& toLabels,
                      const CommandLine& line, const labels::DateText& today, size_t room,
                      ImportedRows& rows) {
  csv::ImportRules rules;
  rules.cut = line.cut;
  rules.tidy = !line.keepBlankLines;
  const csv::RowSelection& chosen = line.rows.rows;
  std::string error;
  labels::LabelRecord label;
  // Past the last row chosen nothing more is read.
  while (!chosen.endsBefore(reader.row() + 1) && reader.next()) {
    if (!chosen.contains(reader.row()) || csv::isEmptyRow(reader.fields())) continue;
    if (!toLabels.fill(reader, today, rules, label, error)) {
      if (!line.rows.skipBad) return base::fail(error);
      rows.skipped.push_back(error);
      continue;
    }
    if (givesNoLabel(label)) {
      ++rows.blankRows;
      continue;
    }
    ++rows.labelRows;
    if (rows.labels.size() < room) rows.labels.push_back(label);
  }
  if (reader.failed()) return base::fail(reader.error());
  return {};
}

// More labels than free slots: how many, and how many fit.
base::Status checkRoom(const ImportedRows& rows, size_t room, const std::string& file) {
  if (rows.labelRows <= static_cast<long>(room)) return {};
  const int inUse = labels::kSlots - static_cast<int>(room);
  return base::fail(file + " has " + count(rows.labelRows, "label") + ", but only " +
                    std::to_string(room) + (room == 1 ? " fits (" : " fit (") +
                    (inUse > 0 ? std::to_string(inUse) + " of the 200 slots " +
                                     (inUse == 1 ? "is" : "are") + " in use"
                               : std::string("the table holds 200")) +
                    "); nothing was imported");
}

std::vector<int> freeSlotsOf(const labels::LabelTable& table) {
  std::vector<int> freeSlots;
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    if (!table.inUse(slot)) freeSlots.push_back(slot);
  }
  return freeSlots;
}

void storeImported(const std::vector<labels::LabelRecord>& imported,
                   const std::vector<int>& freeSlots, labels::LabelTable& table) {
  for (size_t i = 0; i < imported.size(); ++i) {
    const int slot = freeSlots[i];
    table[slot] = imported[i];
    table.setInUse(slot, true);
    ++table.labelsInUse;
  }
}

// "glimmer: 3 labels imported as labels 4-6; 9 in use; 1 row skipped".
std::string importSummary(const ImportedRows& rows, const std::vector<int>& freeSlots,
                          const labels::LabelTable& table) {
  const size_t n = rows.labels.size();
  std::string out = "glimmer: " + count(static_cast<long long>(n), "label") + " imported";
  if (n > 0) {
    out += " as label" + std::string(n == 1 ? " " : "s ") +
           std::to_string(freeSlots.front());
    if (n > 1) out += "-" + std::to_string(freeSlots[n - 1]);
  }
  out += "; " + std::to_string(table.labelsInUse) + " in use";
  if (!rows.skipped.empty())
    out += "; " + count(static_cast<long long>(rows.skipped.size()), "row") + " skipped";
  return out + "\n";
}

// The notes on standard error after an import: the backup kept, the rows left out.
std::string importNotes(const ImportedRows& rows, const labels::DatafileState& datafile) {
  std::string err;
  if (datafile.backupKept && !datafile.backup.empty())
    err += "glimmer: the whole of the old GLIMMER.DAT is kept as " +
           labels::shownName(datafile.backup) + "\n";
  const long blank = rows.blankRows;
  if (blank > 0)
    err += "glimmer: " + std::to_string(blank) +
           (blank == 1 ? " row gives" : " rows give") + " a label no name or text and " +
           (blank == 1 ? "was" : "were") + " left out\n";
  return err;
}

ModeResult importMode(const CommandLine& line) {
  ModeResult result;
  dos::DirectoryLock lock;
  if (base::Status locked = lockForImport(lock); !locked) return failure(locked.reason());
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(line, *table, datafile, true, result)) return result;

  labels::LabelRecord templateRecord;
  if (line.templateLabel > 0 &&
      !templateLabel(*table, line.templateLabel, templateRecord, result))
    return result;

  const std::string name = nameOf(line.file);
  dos::File file = openCsv(line.file);
  if (!file.isOpen())
    return failure(name + " cannot be read (" + std::strerror(file.lastError()) + ")");
  csv::FileInput input(file);
  csv::Reader reader(input, readOptions(line));
  if (!readHeader(reader, line.file, result)) return result;
  RowsToLabels toLabels;
  if (base::Status header =
          toLabels.useHeader(line.templateLabel > 0 ? &templateRecord : nullptr, reader);
      !header)
    return failure(name + ": " + header.reason());

  if (line.replace) table->startEmpty();
  const std::vector<int> freeSlots = freeSlotsOf(*table);
  ImportedRows rows;
  if (base::Status read =
          readRows(reader, toLabels, line, table->todayStamp, freeSlots.size(), rows);
      !read)
    return failure(name + ": " + read.reason() + "; nothing was imported");
  if (base::Status fits = checkRoom(rows, freeSlots.size(), name); !fits)
    return failure(fits.reason());

  storeImported(rows.labels, freeSlots, *table);
  const std::vector<labels::SaveFailure> failures =
      labels::saveDatafile(*table, datafile);
  if (!failures.empty())
    return failure(failures.front().file + " cannot be written (" +
                   failures.front().reason + "); nothing was imported");

  noteSkipped(rows.skipped, name, result);
  if (!line.quiet) result.out = importSummary(rows, freeSlots, *table);
  result.err += importNotes(rows, datafile);
  return result;
}

// ---------------------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------------------

// A run without the screen: nothing is shown, no key stops it; a printer error is noted.
class QuietRun : public printrun::RunObserver {
 public:
  void printerError(int32_t) override { error = true; }
  bool error = false;
};

// A destination that is a file of the store: the mode's failure (nothing is written).
bool printingOntoTheStore(const PrintTarget& target, ModeResult& result) {
  const std::string file = storeFileOf(target);
  if (file.empty()) return false;
  const std::string given = target.choice == 0 || target.choice == 4
                                ? target.name
                                : target.name + " (" + target.value + ")";
  result = failure(given + " is " + labels::shownName(file) +
                   ", one of the labels' own files; nothing was written");
  return true;
}

std::string printerFailure(const std::string& name, const printrun::RowSink& sink,
                           printrun::PrintStream& stream) {
  std::string reason = sink.failureReason();
  if (reason.empty()) {
    const int code = stream.readError();
    reason = std::strerror(code != 0 ? code : EIO);
  }
  return "printing to " + name + " failed (" + reason + ")";
}

// The run to the stream, or to a PDF of it when the destination asks for one; its
// pages are as wide as the widest row.
template <typename Print>
void printTo(printrun::PrintStream& stream, int widest, const std::string& name,
             ModeResult& result, Print print) {
  QuietRun run;
  std::string failed;
  if (stream.pdf()) {
    printrun::PdfSink pdf(stream, widest);
    print(pdf, run);
    if (run.error) failed = printerFailure(name, pdf, stream);
  } else {
    print(stream, run);
    if (run.error) failed = printerFailure(name, stream, stream);
  }
  if (failed.empty()) return;
  result.status = 1;
  result.err += "glimmer: " + failed + "\n";
}

// The run onto label stock: its pages through the stream, and the next cell saved.
void printOntoStock(printrun::PrintStream& stream, StockRun& onto,
                    const std::string& name, printrun::LabelSource& source, bool quiet,
                    ModeResult& result) {
  QuietRun run;
  printrun::SheetSink sheets(stream, *onto.product, onto.fit, onto.options);
  printrun::printLabels(source, printrun::sheetLayout(), sheets, run);
  if (run.error) {
    result.status = 1;
    result.err += "glimmer: " + printerFailure(name, sheets, stream) + "\n";
    return;
  }
  // A source that failed part-way cancelled the run (its caller says why): nothing was
  // printed and the next run starts where this one would have.
  if (source.failed()) return;
  finishStockRun(onto, sheets, quiet, result);
}

ModeResult printMode(const CommandLine& line) {
  ModeResult result;
  if (!line.dryRun && printingOntoTheStore(printTarget(line.destination), result))
    return result;
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(line, *table, datafile, false, result)) return result;
  printrun::PrintRequest request;
  request.firstLabel = static_cast<int16_t>(line.firstLabel);
  request.lastLabel = static_cast<int16_t>(line.lastLabel);
  request.quantity = static_cast<int16_t>(line.quantity);
  request.labelsAcross = static_cast<int16_t>(line.labelsAcross);
  request.leftMargin = static_cast<int16_t>(line.leftMargin);
  auto print = [&](printrun::RowSink& sink, printrun::RunObserver& run) {
    printrun::printLabels(*table, request, sink, run);
  };
  // A range of empty slots is most likely a slip: said, and no destination is opened
  // (a PDF of no page would be an empty file, a file or OUT.TXT emptied).
  const printrun::Selection chosen = printrun::markSelectedLabels(*table, request);
  if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) {
    const int first = std::max(line.firstLabel, 1);  // 0 is label 1, as in the panel
    return failure((first == line.lastLabel
                        ? "label " + std::to_string(first) + " is not in use"
                        : "none of labels " + std::to_string(first) + "-" +
                              std::to_string(line.lastLabel) + " is in use") +
                   "; nothing was printed");
  }
  if (line.dryRun) {
    TextLinesSink lines;
    QuietRun run;
    print(lines, run);
    if (run.error)
      return failure("printing to standard output failed (" + lines.failureReason() +
                     ")");
    return result;
  }
  StockRun onto;
  if (!chooseStock(line, onto, result)) return result;
  if (onto.product &&
      !fitStock(onto, printrun::fitRequest(*onto.product, *table, request), result))
    return result;
  // printers.toml may have given the port its destination.
  const PrintTarget target = printTarget(line.destination);
  if (printingOntoTheStore(target, result)) return result;
  PrinterWaitNotice waiter;
  printrun::PrintStream stream;
  openTarget(target, stream, &waiter);
  if (onto.product) {
    printrun::TableSource source(*table, request);
    printOntoStock(stream, onto, target.name, source, line.quiet, result);
    return result;
  }
  const int widest = stream.pdf() ? printrun::widestRow(*table, request) : 0;
  printTo(stream, widest, target.name, result, print);
  return result;
}

// Standard input (or a pipe) read for the check of a merge, its bytes kept in a
// temporary file for the print that follows, since it cannot be read twice.
class SpoolInput : public csv::Input {
 public:
  SpoolInput(csv::Input& in, dos::File& spool) : in_(in), spool_(spool) {}
  long read(char* buffer, size_t size) override {
    const long n = in_.read(buffer, size);
    if (n > 0 && !spool_.writeAll({buffer, static_cast<size_t>(n)})) {
      spoolFailed_ = true;
      return -1;
    }
    return n;
  }
  std::string error() const override {
    return spoolFailed_ ? std::string("its copy in a temporary file: ") +
                              std::strerror(spool_.lastError())
                        : in_.error();
  }

 private:
  csv::Input& in_;
  dos::File& spool_;
  bool spoolFailed_ = false;
};

// The CSV of a merge, read by a reader from its header on.
struct MergeInput {
  dos::File file;
  std::unique_ptr<csv::FileInput> input;
  std::unique_ptr<SpoolInput> spooling;  // the bytes kept as they are read
  std::unique_ptr<csv::Reader> reader;
  // A reader over the file (through the spool when given), the header read and the
  // template compiled on it.
  bool start(const CommandLine& line, const labels::LabelRecord& templateRecord,
             csv::Template& form, dos::File* spool, ModeResult& result) {
    input = std::make_unique<csv::FileInput>(file);
    spooling.reset();
    if (spool != nullptr) spooling = std::make_unique<SpoolInput>(*input, *spool);
    reader = std::make_unique<csv::Reader>(
        spooling ? static_cast<csv::Input&>(*spooling) : *input, readOptions(line));
    if (!readHeader(*reader, line.file, result)) return false;
    std::string error;
    if (form.compile(templateRecord, reader->fields(), error)) return true;
    result = failure(nameOf(line.file) + ": " + error +
                     csv::headerHint(reader->fields(), reader->delimiter()));
    return false;
  }
};

// What a merge that printed no label says: its rows, those skipped, its destination.
std::string noLabelSummary(long long rows, const std::vector<std::string>& skipped,
                           const std::string& destination) {
  std::string summary = "glimmer: 0 labels printed from " + count(rows, "row");
  if (!skipped.empty())
    summary += ", " + count(static_cast<long long>(skipped.size()), "row") + " skipped";
  return summary + "; " + destination + "\n";
}

// A merge goes to its destination in one pass when that is a disk file it can replace
// whole once every row is printed (OUT.TXT, a file, a PDF file, which are all staged),
// or when it is only a look (--dry-run). Elsewhere nothing can be taken back: every row
// is checked first (without making labels), and a file that cannot be read twice is kept
// in a temporary file for the print.
ModeResult mergeMode(const CommandLine& line) {
  ModeResult result;
  if (!line.dryRun && printingOntoTheStore(printTarget(line.destination), result))
    return result;
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(line, *table, datafile, false, result)) return result;
  labels::LabelRecord templateRecord;
  if (!templateLabel(*table, line.templateLabel, templateRecord, result)) return result;
  const std::string csvName = nameOf(line.file);
  StockRun onto;
  // A look shows the text lines whatever the port holds, as with --print.
  if (!line.dryRun && !chooseStock(line, onto, result)) return result;
  if (onto.product &&
      !fitStock(onto,
                printrun::fitLabelSize(*onto.product, templateRecord, line.templateLabel),
                result))
    return result;
  // printers.toml may have given the port its destination.
  const PrintTarget target = printTarget(line.destination);
  if (!line.dryRun && printingOntoTheStore(target, result)) return result;

  dos::StagedFile staged;
  PrinterWaitNotice waiter;
  printrun::PrintStream stream;
  if (!line.dryRun) {
    const std::string path = replaceableFile(target);
    if (!path.empty() && staged.open(path)) {
      staged.keepMode();
    } else if (isPdfFile(target)) {
      // A PDF file is staged by its port (a device or a FIFO is written in place):
      // opened now, to know which.
      openTarget(target, stream, &waiter);
    }
  }
  const bool onePass =
      line.dryRun || staged.isOpen() || (isPdfFile(target) && stream.cancelDiscards());

  MergeInput in;
  in.file = openCsv(line.file);
  if (!in.file.isOpen())
    return failure(csvName + " cannot be read (" + std::strerror(in.file.lastError()) +
                   ")");
  const bool rereadable = line.file != "-" && in.file.size() >= 0;
  dos::File spool;
  if (!onePass && !rereadable) {
    spool = dos::File::temporary();
    if (!spool.isOpen())
      return failure("a temporary file to hold " + csvName + " cannot be made (" +
                     std::strerror(spool.lastError()) + "); nothing was printed");
  }
  csv::Template form;
  if (!in.start(line, templateRecord, form, spool.isOpen() ? &spool : nullptr, result))
    return result;
  csv::ImportRules rules;
  rules.cut = line.cut;
  rules.tidy = !line.keepBlankLines;
  const labels::DateText date = table->todayStamp;

  long long rows = -1;  // the rows to print, when checked first
  std::vector<std::string> skipped;
  if (!onePass) {
    csv::MergeSource check(*in.reader, form, line.templateLabel, line.quantity, date,
                           rules, line.rows);
    rows = check.check();
    if (check.failed())
      return failure(csvName + ": " + check.error() + "; nothing was printed");
    skipped = check.skipped();
    // Nothing to print: the destination is not opened (a printer would be sent an empty
    // job, a PDF of no page).
    if (rows == 0 || line.quantity == 0) {
      noteSkipped(skipped, csvName, result);
      if (!line.quiet)
        (target.standardOutput() ? result.err : result.out) +=
            noLabelSummary(rows, skipped, "nothing was sent to " + target.name);
      return result;
    }
    // The print reads the rows again, from the file or its copy.
    if (rereadable) {
      in.file = dos::File::openReadAny(line.file);
      if (!in.file.isOpen())
        return failure(line.file + " cannot be read again (" +
                       std::strerror(in.file.lastError()) + ")");
    } else {
      // The copy holds every byte the check read, which is every byte the print needs.
      in.file = std::move(spool);
      if (!in.file.rewind())
        return failure("the temporary copy of " + csvName + " cannot be read (" +
                       std::strerror(in.file.lastError()) + "); nothing was printed");
    }
    // The file may have changed between the check and the print: its columns are read
    // afresh.
    if (!in.start(line, templateRecord, form, nullptr, result)) return result;
  }

  csv::MergeSource source(*in.reader, form, line.templateLabel, line.quantity, date,
                          rules, line.rows);
  const printrun::RowLayout layout{line.labelsAcross, line.leftMargin};
  auto print = [&](printrun::RowSink& sink, printrun::RunObserver& run) {
    printrun::printLabels(source, layout, sink, run);
  };
  std::string name = target.name;
  if (line.dryRun) {
    name = "standard output";
    TextLinesSink lines;
    QuietRun run;
    print(lines, run);
    if (run.error)
      result = failure("printing to " + name + " failed (" + lines.failureReason() + ")");
  } else {
    if (staged.isOpen()) {
      stream.openFile(staged.writer());
    } else if (!isPdfFile(target)) {
      openTarget(target, stream, &waiter);
    }
    if (onto.product) {
      printOntoStock(stream, onto, name, source, line.quiet, result);
    } else {
      // Unless the rows were counted first, every page is as wide as the first row: the
      // widest, since every label has the template's size.
      const int widest = !stream.pdf() ? 0
                         : rows < 0    ? printrun::PdfSink::kFirstRowWide
                                       : printrun::widestRowOfSize(templateRecord, layout,
                                                                   rows * line.quantity);
      printTo(stream, widest, name, result, print);
    }
  }
  if (onePass) skipped = source.skipped();
  noteSkipped(skipped, csvName, result);
  if (source.failed()) {
    // The run did not complete: a staged file is discarded, a printer command was
    // stopped before its input ended.
    const long done = source.rowsPrinted();
    result.status = 1;
    result.err += "glimmer: " + csvName + ": " + source.error() +
                  (onePass || stream.cancelDiscards()
                       ? std::string("; nothing was printed")
                       : "; the " + count(done, "row") + " before it were printed") +
                  "\n";
    return result;
  }
  if (result.status != 0) return result;
  // A file that would get no label (an empty file, a PDF of no page) stays as it was.
  if (staged.isOpen() && source.rowsPrinted() * line.quantity == 0) {
    if (!line.quiet)
      result.out +=
          noLabelSummary(source.rowsPrinted(), skipped, name + " is left as it was");
    return result;  // the staged file is discarded
  }
  // A PDF file its port staged got no page, so the port sent it nothing.
  if (!line.dryRun && isPdfFile(target) && stream.cancelDiscards() &&
      source.rowsPrinted() * line.quantity == 0) {
    if (!line.quiet)
      result.out +=
          noLabelSummary(source.rowsPrinted(), skipped, "nothing was sent to " + name);
    return result;
  }
  if (staged.isOpen() && !staged.commit())
    return failure(name + " cannot be written (" + std::strerror(staged.lastError()) +
                   "); nothing was printed");

  // A run onto label stock has said what it printed, sheets and all.
  if (!line.quiet && !onto.product) {
    const long long printedRows = source.rowsPrinted();
    std::string summary = "glimmer: " + count(printedRows * line.quantity, "label") +
                          (line.dryRun ? " shown" : " printed") + " from " +
                          count(printedRows, "row") + " to " + name;
    if (!skipped.empty())
      summary += "; " + count(static_cast<long long>(skipped.size()), "row") + " skipped";
    summary += "\n";
    // Where the labels themselves went to standard output, the summary goes beside it.
    (line.dryRun || target.standardOutput() ? result.err : result.out) += summary;
  }
  return result;
}

}  // namespace

ModeResult runMode(const CommandLine& line) {
  // Left by runs whose process was killed, as the full screen removes them at its start
  // (only those whose process has gone: another program's at work stay).
  dos::removeStaleTemporaries();
  switch (line.mode) {
    case CommandLine::Export:
      return exportMode(line);
    case CommandLine::Import:
      return importMode(line);
    case CommandLine::Merge:
      return mergeMode(line);
    case CommandLine::Print:
      return printMode(line);
    case CommandLine::ListStock:
      return listStockMode(line);
    default:
      return {2, {}, "glimmer: nothing to do\n"};
  }
}

}  // namespace glimmer
