// Reading GLIMMER's command line (CLI11): the display words, the modes and their
// options, and the numbers as the print panel reads its fields.
#include "glimmer/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "labels/labels.h"
#include "screen/screen.h"
#include "version.h"

namespace glimmer {

namespace {

ModeResult usageError(const std::string& what) {
  return {2, {}, "glimmer: " + what + " (glimmer --help tells more)\n"};
}

// A number as the print panel reads a field: trailing blanks removed, then its parsing
// rule (leading blanks, a sign, decimal digits or '$' and hexadecimal ones). False when
// it does not parse or lies outside low..high.
bool readNumber(const std::string& text, long low, long high, long& value) {
  return screen::parseNumber(screen::trimmedField(text), value) && value >= low &&
         value <= high;
}

// FIRST-LAST, or FIRST alone (as a blank last-label field gives the first). Each part
// parses as the panel's fields do and is brought within the table as the panel does:
// a first label of 0 is 1, above 200 is 200; a last label above 200 is 200.
bool readRange(const std::string& text, int& first, int& last) {
  // The dash that separates the two is the first one after the first number's sign.
  size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return false;
  if (text[from] == '+' || text[from] == '-') ++from;
  const size_t dash = text.find('-', from);
  long a = 0, b = 0;
  if (!readNumber(text.substr(0, dash), 0, INT32_MAX, a)) return false;
  if (dash == std::string::npos) {
    b = a;
  } else if (!readNumber(text.substr(dash + 1), 0, INT32_MAX, b)) {
    return false;
  }
  first = static_cast<int>(std::clamp<long>(a, 1, labels::kSlots));
  last = static_cast<int>(std::min<long>(b, labels::kSlots));
  return true;
}

}  // namespace

std::string versionText() {
  return std::string("Glimmerquist ") + glimmerquist::kVersion + "\n";
}

std::string helpText() {
  return "Usage: glimmer [MONO | CGA | VGA | word] [--dir DIR]\n"
         "       glimmer --export FILE.csv\n"
         "       glimmer --import FILE.csv [--replace] [--template N] [--cut]\n"
         "       glimmer --merge FILE.csv --template N [--cut] [print options]\n"
         "       glimmer --print FIRST-LAST [print options]\n"
         "       glimmer --help | --version\n"
         "\n"
         "Glimmerquist keeps up to 200 labels in GLIMMER.DAT in the labels folder (the\n"
         "current directory, unless --dir names another) and prints them on continuous\n"
         "label stock. The printer choice is kept in GQT.996. With no option it runs\n"
         "on the full screen; one word chooses the display:\n"
         "\n"
         "  MONO       monochrome colours (text mode 7)\n"
         "  CGA, VGA   black-and-white colours (text mode 2)\n"
         "  any other  the colour screen (text mode 3)\n"
         "\n"
         "With no word, or more than one, the display is found by itself.\n"
         "\n"
         "The labels folder, for the full screen and every mode below:\n"
         "  --dir DIR, -C DIR   work in DIR as if started there: GLIMMER.DAT, GQT.996,\n"
         "                      GLIMMER.SAV, OUT.TXT and the files named on the\n"
         "                      command line are taken there; the full screen makes\n"
         "                      a DIR that does not exist, with the installed starting\n"
         "                      datafile in it ('~/' is the home folder)\n"
         "  GLIMMER_LABELS=DIR  the same, when --dir is not given; with neither, the\n"
         "                      current folder\n"
         "\n"
         "Labels in and out, without the screen:\n"
         "  --export FILE.csv   every label in use as CSV: UTF-8, a header row\n"
         "                      (label,name,date,line1..line6,size,width,lines,\n"
         "                      top_to_top,counter_on,counter_start,counter_interval);\n"
         "                      FILE.csv - is standard output\n"
         "  --import FILE.csv   the rows of such a CSV become labels in the free slots\n"
         "                      from label 1 on (columns by name, in any order)\n"
         "    --replace         the labels there are taken away first\n"
         "    --template N      any CSV with a header row: each row becomes a copy of\n"
         "                      label N with every {Column Name} in its name and lines\n"
         "                      replaced by the row's value\n"
         "    --cut             values too long for their field are cut, not refused\n"
         "  --merge FILE.csv --template N\n"
         "                      prints every row through label N, storing none; a\n"
         "                      file is checked first, and nothing is printed if a\n"
         "                      row cannot be made a label (from a pipe or -, the\n"
         "                      rows are printed as they come)\n"
         "  --print FIRST-LAST  prints labels FIRST to LAST as F10 does (FIRST alone:\n"
         "                      that label)\n"
         "\n"
         "Print options, for --print and --merge:\n"
         "  --quantity Q        copies, 0-9999 (default 1): with --print of the whole\n"
         "                      range, collated; with --merge of each row in turn\n"
         "  --across A          labels side by side, 0-99 (default 1)\n"
         "  --margin M          blanks ahead of every line, 0-99 (default 0)\n"
         "  --to DEST           LPT1, LPT2, LPT3 or OUT.TXT (default: the printer\n"
         "                      choice), or what a GLIMMER_LPTn may hold: a path,\n"
         "                      '|command', 'pdf:FILE' or 'pdf|command'\n"
         "\n"
         "Numbers are read as the print panel reads them ('$' for hexadecimal). A\n"
         "counter of label N runs on from row to row of a merge.\n"
         "Exit status: 0 done, 1 an error in the data, a printer or a file error\n"
         "(the reason on standard error), 2 a usage error.\n"
         "\n"
         "Printer ports: GLIMMER_LPT1, GLIMMER_LPT2, GLIMMER_LPT3 name a device, a "
         "file,\n"
         "'|command', 'pdf:FILE' or 'pdf|command' (LPT1 prints through 'lp -s -o raw'\n"
         "when not set).\n";
}

bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                      ModeResult& error) {
  line = CommandLine{};
  CLI::App app{"glimmer"};
  app.set_help_flag();  // --help is ours, with the display words
  bool help = false, version = false;
  std::string exportFile, importFile, mergeFile, range, templateText, quantityText,
      acrossText, marginText;
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  CLI::Option* exportOpt = app.add_option("--export", exportFile);
  CLI::Option* importOpt = app.add_option("--import", importFile);
  CLI::Option* mergeOpt = app.add_option("--merge", mergeFile);
  CLI::Option* printOpt = app.add_option("--print", range);
  CLI::Option* replaceOpt = app.add_flag("--replace", line.replace);
  CLI::Option* templateOpt = app.add_option("--template", templateText);
  CLI::Option* cutOpt = app.add_flag("--cut", line.cut);
  CLI::Option* quantityOpt = app.add_option("--quantity", quantityText);
  CLI::Option* acrossOpt = app.add_option("--across", acrossText);
  CLI::Option* marginOpt = app.add_option("--margin", marginText);
  CLI::Option* toOpt = app.add_option("--to", line.destination);
  CLI::Option* folderOpt = app.add_option("--dir,-C", line.folder);
  app.add_option("words", line.words);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    error = usageError(e.what());
    return false;
  }

  if (help || version) {
    line.mode = help ? CommandLine::Help : CommandLine::Version;
    return true;
  }
  int modes = 0;
  for (auto [option, mode] : {std::pair{exportOpt, CommandLine::Export},
                              std::pair{importOpt, CommandLine::Import},
                              std::pair{mergeOpt, CommandLine::Merge},
                              std::pair{printOpt, CommandLine::Print}}) {
    if (option->count() > 0) {
      line.mode = mode;
      ++modes;
    }
  }
  if (modes > 1) {
    error = usageError("--export, --import, --merge and --print go one at a time");
    return false;
  }
  if (line.mode != CommandLine::FullScreen && !line.words.empty()) {
    error = usageError("\"" + line.words.front() +
                       "\": a display word goes with the full screen alone");
    return false;
  }
  // Each option goes with some of the modes.
  using M = CommandLine::Mode;
  struct Belongs {
    CLI::Option* option;
    std::vector<M> modes;
    const char* text;
  };
  const std::vector<Belongs> belongs = {
      {replaceOpt, {M::Import}, "--import"},
      {templateOpt, {M::Import, M::Merge}, "--import or --merge"},
      {cutOpt, {M::Import, M::Merge}, "--import or --merge"},
      {quantityOpt, {M::Print, M::Merge}, "--print or --merge"},
      {acrossOpt, {M::Print, M::Merge}, "--print or --merge"},
      {marginOpt, {M::Print, M::Merge}, "--print or --merge"},
      {toOpt, {M::Print, M::Merge}, "--print or --merge"},
  };
  for (const Belongs& b : belongs) {
    if (b.option->count() > 0 &&
        std::find(b.modes.begin(), b.modes.end(), line.mode) == b.modes.end()) {
      error = usageError(b.option->get_name() + " goes with " + b.text);
      return false;
    }
  }
  if (folderOpt->count() > 0 && line.folder.empty()) {
    error = usageError("--dir: the folder is empty");
    return false;
  }
  if (line.mode == CommandLine::FullScreen) return true;
  if (line.mode == CommandLine::Merge && templateOpt->count() == 0) {
    error =
        usageError("--merge needs --template N, the label the rows are printed through");
    return false;
  }

  long n = 0;
  if (templateOpt->count() > 0) {
    if (!readNumber(templateText, 1, labels::kSlots, n)) {
      error =
          usageError("--template: \"" + templateText + "\" is not a label number 1-200");
      return false;
    }
    line.templateLabel = static_cast<int>(n);
  }
  if (line.mode == CommandLine::Print &&
      !readRange(range, line.firstLabel, line.lastLabel)) {
    error = usageError("--print: \"" + range +
                       "\" is not a range of label numbers such as 1-200");
    return false;
  }
  struct NumberOption {
    CLI::Option* option;
    const std::string& text;
    long high;
    int& value;
  };
  for (const NumberOption& o :
       {NumberOption{quantityOpt, quantityText, 9999, line.quantity},
        NumberOption{acrossOpt, acrossText, 99, line.labelsAcross},
        NumberOption{marginOpt, marginText, 99, line.leftMargin}}) {
    if (o.option->count() == 0) continue;
    if (!readNumber(o.text, 0, o.high, n)) {
      error = usageError(o.option->get_name() + ": \"" + o.text +
                         "\" is not a number 0-" + std::to_string(o.high));
      return false;
    }
    o.value = static_cast<int>(n);
  }
  if (toOpt->count() > 0 && line.destination.empty()) {
    error = usageError("--to: the destination is empty");
    return false;
  }
  line.file = exportFile + importFile + mergeFile;  // the one given
  if (line.mode != CommandLine::Print && line.file.empty()) {
    error = usageError("the file name is empty");
    return false;
  }
  return true;
}

ModeResult runCommandLine(const std::vector<std::string>& args, CommandLine& line) {
  ModeResult result;
  if (!parseCommandLine(args, line, result)) return result;
  switch (line.mode) {
    case CommandLine::Help:
      return {0, helpText(), {}};
    case CommandLine::Version:
      return {0, versionText(), {}};
    default:
      break;
  }
  if (const base::Status entered = enterLabelsFolder(line); !entered)
    return {1, {}, "glimmer: " + entered.reason() + "\n"};
  if (line.mode == CommandLine::FullScreen) return {};
  return runMode(line);
}

}  // namespace glimmer
