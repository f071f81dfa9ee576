// GLIMMER's command line: the display words of the full screen, and the modes that
// work without the screen (no terminal needed) and end: CSV export and import, import
// and printing through a template label, printing a range of labels.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "csv/csv.h"

namespace glimmer {

// Label stock on the command line: --stock, --start-at, --offset, --outline, and the
// words of --list-stock.
struct StockOptions {
  std::string product;       // "Brand Part"; empty: the port's stock, if any
  int startAt = 0;           // the first cell; 0: not given
  bool offsetGiven = false;  // --offset X,Y (mm)
  double offsetX = 0, offsetY = 0;
  bool outline = false;
  std::string words;  // ListStock: what the products must hold
};

// What the command line asks for.
struct CommandLine {
  enum Mode {
    FullScreen,
    Help,
    Version,
    Export,
    Import,
    Merge,
    Print,
    ListStock
  } mode = FullScreen;
  std::vector<std::string> words;  // FullScreen: the display words, as given (UTF-8)
  // --dir or -C as given; empty: GLIMMER_LABELS, else the current folder
  std::string folder;

  std::string file;       // Export, Import, Merge: the CSV ("-": standard in or out)
  bool replace = false;   // Import: the table is emptied first
  int templateLabel = 0;  // Import, Merge: the template label (0: none)
  bool cut = false;       // Import, Merge: values too long are cut, not refused
  char delimiter = 0;     // Import, Merge: the CSV's separator (0: found from the header)
  std::string encoding;   // Import, Merge: the file's character set (empty: found)
  int firstLabel = 1;     // Print: the range, as the print panel reads it
  int lastLabel = 1;
  int quantity = 1;  // Print, Merge
  int labelsAcross = 1;
  int leftMargin = 0;
  std::string destination;  // Print, Merge: --to as given; empty for the printer choice
  csv::RowChoice rows;      // Import, Merge: --rows and --skip-bad-rows
  bool keepBlankLines = false;  // Import, Merge: templates are filled without tidying
  bool dryRun = false;  // Print, Merge: the lines to standard output, nothing printed
  bool quiet = false;   // no summary line
  // Print, Merge onto label stock (glimmer/stock_mode.h); ListStock: the words.
  StockOptions stock;
};

// The outcome of a mode: its exit status (0 done, 1 an error in the data or a printer
// or file error, 2 a usage error) and what it has to say. Not a Status: a mode that
// succeeds also has things to say (a summary, rows skipped, emergency copies waiting),
// and the exit status tells a usage error from a failure. The steps of a mode report
// through base::Status; the mode makes its result of them.
struct ModeResult {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error, one line per message
};

// Reads the arguments (the program's name left out). A usage error comes back as a
// result with status 2 and its one line; otherwise the command line is filled in.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                      ModeResult& error);

// The text of --help and of --version.
std::string helpText();
std::string versionText();

// Carries out a mode other than FullScreen in the current directory.
ModeResult runMode(const CommandLine& line);

// The labels folder of a run: --dir (or -C), else GLIMMER_LABELS when it is not empty;
// empty for the current folder.
std::string labelsFolder(const CommandLine& line);
// Makes the labels folder the current directory, so the run works there as if started
// there (the datafile, GQT.996, the emergency copy, OUT.TXT and the names on the command
// line). For the full screen a folder that does not exist is made, with a copy of the
// installation's starting datafile when there is one. The reason when it cannot be
// entered.
base::Status enterLabelsFolder(const CommandLine& line);

// parseCommandLine, enterLabelsFolder (but for --help and --version), then runMode;
// FullScreen comes back to the caller as it is (the result then has status 0 and nothing
// to say). A labels folder that cannot be entered is status 1 with its reason.
ModeResult runCommandLine(const std::vector<std::string>& args, CommandLine& line);

}  // namespace glimmer
