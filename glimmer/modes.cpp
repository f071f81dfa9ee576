// The command-line modes: labels out to CSV and in from it, a CSV printed through a
// template label, and a range of labels printed as F10 prints them. None of them needs
// the screen; each reads GLIMMER.DAT in the current directory and leaves GQT.996 as it
// is.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "dos/dos.h"
#include "glimmer/command_line.h"
#include "glimmer/stock_mode.h"
#include "labels/labels.h"
#include "printrun/printrun.h"

namespace glimmer {

namespace {

// ---------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------

ModeResult failure(const std::string& what) { return {1, {}, "glimmer: " + what + "\n"}; }

// Loading without the screen: it only notes a datafile larger than the table.
class QuietLoad : public labels::LoadProgress {
 public:
  void recordsNotLoaded(int recordsInFile) override { inFile = recordsInFile; }
  int inFile = 0;  // records in a datafile larger than the table, else 0
};

// The labels of GLIMMER.DAT. False (and why) when it is unreadable, or missing and a
// missing one will not do.
bool loadTable(labels::LabelTable& table, labels::DatafileState& datafile,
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
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(*table, datafile, false, result)) return result;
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

ModeResult importMode(const CommandLine& line) {
  ModeResult result;
  // The labels are written: not while another Glimmerquist works on them.
  dos::DirectoryLock lock;
  if (labels::lockDatafile(lock) == dos::DirectoryLock::Outcome::HeldElsewhere) {
    const std::string who =
        lock.holder() > 0 ? " (process " + std::to_string(lock.holder()) + ")" : "";
    return failure("GLIMMER.DAT in this folder is in use by another Glimmerquist" + who +
                   "; nothing was imported");
  }
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(*table, datafile, true, result)) return result;

  labels::LabelRecord templateRecord;
  if (line.templateLabel > 0 &&
      !templateLabel(*table, line.templateLabel, templateRecord, result))
    return result;

  dos::File file = openCsv(line.file);
  if (!file.isOpen())
    return failure(nameOf(line.file) + " cannot be read (" +
                   std::strerror(file.lastError()) + ")");
  csv::FileInput input(file);
  csv::Reader reader(input, readOptions(line));
  if (!readHeader(reader, line.file, result)) return result;

  std::string error;
  csv::LabelColumns columns;
  csv::Template form;
  const bool templated = line.templateLabel > 0;
  if (templated ? !form.compile(templateRecord, reader.fields(), error)
                : !columns.useHeader(reader.fields(), error))
    return failure(nameOf(line.file) + ": " + error +
                   csv::headerHint(reader.fields(), reader.delimiter()));

  if (line.replace) table->startEmpty();
  std::vector<int> freeSlots;
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    if (!table->inUse(slot)) freeSlots.push_back(slot);
  }

  // Every row is read and checked before anything is stored; the labels wait here.
  const csv::ImportRules rules{line.cut};
  std::vector<labels::LabelRecord> imported;
  long labelRows = 0, blankRows = 0;
  labels::LabelRecord label;
  while (reader.next()) {
    if (csv::isEmptyRow(reader.fields())) continue;
    const bool filled = templated ? form.fill(reader.fields(), reader.row(),
                                              table->todayStamp, rules, label, error)
                                  : columns.fill(reader.fields(), reader.row(),
                                                 table->todayStamp, rules, label, error);
    if (!filled)
      return failure(nameOf(line.file) + ": " + error + "; nothing was imported");
    // A row that gives a label neither name nor text would be a label not in use.
    bool blank = label.labelName.isBlank();
    for (const labels::LineText& text : label.textLines) blank = blank && text.isBlank();
    if (blank) {
      ++blankRows;
      continue;
    }
    ++labelRows;
    if (imported.size() < freeSlots.size()) imported.push_back(label);
  }
  if (reader.failed())
    return failure(nameOf(line.file) + ": " + reader.error() + "; nothing was imported");
  if (labelRows > static_cast<long>(freeSlots.size())) {
    const int inUse = labels::kSlots - static_cast<int>(freeSlots.size());
    return failure(nameOf(line.file) + " has " + std::to_string(labelRows) +
                   " labels, but only " + std::to_string(freeSlots.size()) + " fit (" +
                   (inUse > 0 ? std::to_string(inUse) + " of the 200 slots are in use"
                              : std::string("the table holds 200")) +
                   "); nothing was imported");
  }

  for (size_t i = 0; i < imported.size(); ++i) {
    const int slot = freeSlots[i];
    (*table)[slot] = imported[i];
    table->setInUse(slot, true);
    ++table->labelsInUse;
  }
  const std::vector<labels::SaveFailure> failures =
      labels::saveDatafile(*table, datafile);
  if (!failures.empty())
    return failure(failures.front().file + " cannot be written (" +
                   failures.front().reason + "); nothing was imported");

  result.out = "glimmer: " + std::to_string(imported.size()) +
               (imported.size() == 1 ? " label" : " labels") + " imported";
  if (!imported.empty()) {
    result.out += " as label" + std::string(imported.size() == 1 ? " " : "s ") +
                  std::to_string(freeSlots.front());
    if (imported.size() > 1)
      result.out += "-" + std::to_string(freeSlots[imported.size() - 1]);
  }
  result.out += "; " + std::to_string(table->labelsInUse) + " in use\n";
  if (blankRows > 0)
    result.err += "glimmer: " + std::to_string(blankRows) +
                  (blankRows == 1 ? " row gives" : " rows give") +
                  " a label no name or text and " + (blankRows == 1 ? "was" : "were") +
                  " left out\n";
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

bool isOutTxt(const std::string& name) {
  constexpr std::string_view kOut = "out.txt";
  if (name.size() != kOut.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z'
                       ? static_cast<char>(name[i] - 'A' + 'a')
                       : name[i];
    if (c != kOut[i]) return false;
  }
  return true;
}

// Opens the stream on --to, or on the saved printer choice. The name of the
// destination for messages.
void openDestination(const CommandLine& line, printrun::PrintStream& stream,
                     std::string& name) {
  const std::string& to = line.destination;
  if (to.empty()) {
    labels::ProgramSettings settings;
    labels::readSettings(settings);
    int choice = settings.printerChoice;
    if (choice < 1 || choice > 4) choice = 1;  // as F10 takes it
    name = choice == 4 ? "OUT.TXT" : "LPT" + std::to_string(choice);
    stream.open(choice);
    return;
  }
  if (const int port = dos::printerPortOf(to); port != 0) {
    name = "LPT" + std::to_string(port);
    stream.open(port);
    return;
  }
  if (isOutTxt(to)) {
    name = "OUT.TXT";
    stream.open(4);
    return;
  }
  name = to;
  stream.openDestination(to);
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
                    const std::string& name, printrun::LabelSource& source,
                    ModeResult& result) {
  QuietRun run;
  printrun::SheetSink sheets(stream, *onto.product, onto.fit, onto.options);
  printrun::printLabels(source, printrun::sheetLayout(), sheets, run);
  if (run.error) {
    result.status = 1;
    result.err += "glimmer: " + printerFailure(name, sheets, stream) + "\n";
    return;
  }
  finishStockRun(onto, sheets, result);
}

ModeResult printMode(const CommandLine& line) {
  ModeResult result;
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(*table, datafile, false, result)) return result;
  printrun::PrintStream stream;
  std::string name;
  printrun::PrintRequest request;
  request.firstLabel = static_cast<int16_t>(line.firstLabel);
  request.lastLabel = static_cast<int16_t>(line.lastLabel);
  request.quantity = static_cast<int16_t>(line.quantity);
  request.labelsAcross = static_cast<int16_t>(line.labelsAcross);
  request.leftMargin = static_cast<int16_t>(line.leftMargin);
  StockRun onto;
  if (!chooseStock(line, onto, result)) return result;
  if (onto.product &&
      !fitStock(onto, printrun::fitRequest(*onto.product, *table, request), result))
    return result;
  openDestination(line, stream, name);
  if (onto.product) {
    printrun::TableSource source(*table, request);
    printOntoStock(stream, onto, name, source, result);
    return result;
  }
  const int widest = stream.pdf() ? printrun::widestRow(*table, request) : 0;
  printTo(stream, widest, name, result,
          [&](printrun::RowSink& sink, printrun::RunObserver& run) {
            printrun::printLabels(*table, request, sink, run);
          });
  return result;
}

// Every row of the file made a label of the template, without printing: the first
// row that cannot be is the error.
bool checkRows(csv::Reader& reader, csv::Template& form, const labels::DateText& date,
               const csv::ImportRules& rules, long long& rows, std::string& error) {
  labels::LabelRecord label;
  rows = 0;
  while (reader.next()) {
    if (csv::isEmptyRow(reader.fields())) continue;
    if (!form.fill(reader.fields(), reader.row(), date, rules, label, error))
      return false;
    ++rows;
  }
  if (reader.failed()) error = reader.error();
  return !reader.failed();
}

ModeResult mergeMode(const CommandLine& line) {
  ModeResult result;
  auto table = std::make_unique<labels::LabelTable>();
  labels::DatafileState datafile;
  if (!loadTable(*table, datafile, false, result)) return result;
  labels::LabelRecord templateRecord;
  if (!templateLabel(*table, line.templateLabel, templateRecord, result)) return result;

  dos::File file = openCsv(line.file);
  if (!file.isOpen())
    return failure(nameOf(line.file) + " cannot be read (" +
                   std::strerror(file.lastError()) + ")");
  csv::FileInput input(file);
  auto reader = std::make_unique<csv::Reader>(input, readOptions(line));
  if (!readHeader(*reader, line.file, result)) return result;
  std::string error;
  csv::Template form;
  if (!form.compile(templateRecord, reader->fields(), error))
    return failure(nameOf(line.file) + ": " + error +
                   csv::headerHint(reader->fields(), reader->delimiter()));
  const csv::ImportRules rules{line.cut};
  const labels::DateText date = table->todayStamp;

  // A file that can be read twice is checked whole first, so that a row that cannot be
  // printed stops the merge before anything is. A pipe is printed as it comes.
  const bool checked = line.file != "-" && file.size() >= 0;
  long long rows = -1;  // the rows to print, once counted
  if (checked) {
    if (!checkRows(*reader, form, date, rules, rows, error))
      return failure(nameOf(line.file) + ": " + error + "; nothing was printed");
    file = dos::File::openReadAny(line.file);
    if (!file.isOpen())
      return failure(line.file + " cannot be read again (" +
                     std::strerror(file.lastError()) + ")");
    reader = std::make_unique<csv::Reader>(input, readOptions(line));
    if (!readHeader(*reader, line.file, result)) return result;
    // The file changed between the check and the print: its columns are read afresh.
    if (!form.compile(templateRecord, reader->fields(), error))
      return failure(nameOf(line.file) + ": " + error);
  }

  printrun::PrintStream stream;
  std::string name;
  StockRun onto;
  if (!chooseStock(line, onto, result)) return result;
  if (onto.product &&
      !fitStock(onto,
                printrun::fitLabelSize(*onto.product, templateRecord, line.templateLabel),
                result))
    return result;
  openDestination(line, stream, name);
  csv::MergeSource source(*reader, form, line.templateLabel, line.quantity, date, rules);
  const printrun::RowLayout layout{line.labelsAcross, line.leftMargin};
  const int widest = stream.pdf() && !onto.product
                         ? printrun::widestRowOfSize(templateRecord, layout,
                                                     rows < 0 ? -1 : rows * line.quantity)
                         : 0;
  if (onto.product) {
    printOntoStock(stream, onto, name, source, result);
  } else {
    printTo(stream, widest, name, result,
            [&](printrun::RowSink& sink, printrun::RunObserver& run) {
              printrun::printLabels(source, layout, sink, run);
            });
  }
  if (source.failed()) {
    const long done = source.rowsPrinted();
    return failure(nameOf(line.file) + ": " + source.error() + "; the " +
                   std::to_string(done) + (done == 1 ? " row" : " rows") +
                   " before it were printed");
  }
  return result;
}

}  // namespace

ModeResult runMode(const CommandLine& line) {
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
