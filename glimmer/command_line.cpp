// Reading GLIMMER's command line (CLI11): the display words, the modes and their
// options, and the numbers as the print panel reads its fields.
#include "glimmer/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "dos/dos.h"
#include "glimmer/stock_mode.h"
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
// parses as the panel's fields do, a first label of 0 being 1 as the panel takes it.
// False (why filled in) when it does not parse, ends before it starts or goes past
// label 200: such a range would print nothing, or less than it says.
bool readRange(const std::string& text, int& first, int& last, std::string& why) {
  // The dash that separates the two is the first one after the first number's sign.
  size_t from = text.find_first_not_of(' ');
  why = "is not a range of label numbers such as 1-200";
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
  a = std::max<long>(a, 1);
  if (b < 1) {
    why = "names no label (the labels are 1-200)";
    return false;
  }
  if (a > labels::kSlots || b > labels::kSlots) {
    why = "goes past label 200, the last there is";
    return false;
  }
  if (a > b) {
    why = "ends before it starts";
    return false;
  }
  first = static_cast<int>(a);
  last = static_cast<int>(b);
  return true;
}

// A --to that would not print where it was meant to: "pdf" or "png" without its colon,
// one of their forms in capitals or png| (each would be a file of that name), or a PDF
// or command form with nothing after it. Empty when it will do.
std::string destinationProblem(const std::string& to) {
  if (to.find_first_not_of(' ') == std::string::npos) return "the destination is empty";
  std::string lower = to;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string head = lower.substr(0, 4);
  const bool pdfForm = lower == "pdf" || head == "pdf:" || head == "pdf|";
  const bool pngForm = lower == "png" || head == "png:" || head == "png|";
  const bool asTyped =
      to.rfind("pdf:", 0) == 0 || to.rfind("pdf|", 0) == 0 || to.rfind("png:", 0) == 0;
  if ((pdfForm || pngForm) && !asTyped) {
    const bool capitals = lower != to && lower.size() > 3 && head != "png|";
    return "\"" + to + "\" would be a file of that name; " +
           (pdfForm ? "a PDF is pdf:FILE or pdf|COMMAND" : "PNG pictures are png:FILE") +
           (capitals ? ", in small letters" : "");
  }
  const dos::Destination d = dos::parseDestination(to);
  if ((d.pdf || d.command) && d.target.find_first_not_of(' ') == std::string::npos)
    return "\"" + to + "\" names no " + (d.command ? "command" : "file");
  // "-" is the standard output for text only; after pdf: or png: it would be a file.
  if (d.pdf && !d.command && d.target == "-")
    return "\"" + to + "\" would be " +
           (d.png ? "pictures named --1.png ...; PNG pictures are png:FILE"
                  : "a file named \"-\"; a PDF is pdf:FILE or pdf|COMMAND");
  return {};
}

// What the parser would refuse, in our own words: an option the program does not have,
// an option that takes a value with nothing after it, a flag given a value. Empty when
// none.
std::string unreadableOption(const std::vector<std::string>& args, const CLI::App& app) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return {};  // what follows is words
    if (arg.size() < 2 || arg[0] != '-') continue;
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr) return name + " is not an option of glimmer";
    if (option->get_items_expected_max() == 0) {
      if (equals != std::string::npos) return name + " takes no value";
      continue;
    }
    if (option->get_items_expected_min() > 0 &&
        (equals == std::string::npos ? i + 1 == args.size() : equals + 1 == arg.size())) {
      const std::string value = option->get_type_name();
      return name + " needs " + (value.empty() || value == "TEXT" ? "a value" : value) +
             " after it";
    }
    if (equals == std::string::npos) ++i;  // the value, whatever it looks like
  }
  return {};
}

// The separator of --delimiter: one character that is not a quote or a line end, or
// the word tab (a tab is awkward to type in a shell).
bool readDelimiter(const std::string& text, char& delimiter) {
  if (text == "tab" || text == "TAB" || text == "\\t") {
    delimiter = '\t';
    return true;
  }
  if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n' ||
      static_cast<unsigned char>(text[0]) >= 0x80)
    return false;
  delimiter = text[0];
  return true;
}

}  // namespace

std::string versionText() {
  return std::string("Glimmerquist ") + glimmerquist::kVersion + "\n";
}

std::string helpText() {
  return "Usage: glimmer [MONO | CGA | VGA | word] [--dir DIR]\n"
         "       glimmer --export FILE.csv\n"
         "       glimmer --import FILE.csv [--replace] [--template N] [row options]\n"
         "       glimmer --merge FILE.csv --template N [row options] [print options]\n"
         "       glimmer --print FIRST-LAST [print options]\n"
         "       glimmer --list-stock [WORDS]\n"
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
         "                      replaced by the row's value; a line left empty is\n"
         "                      dropped, a separator (, ; -) left dangling removed,\n"
         "                      and a cell of several lines fills the lines below;\n"
         "                      a contacts file (vCard 2.1, 3.0, 4.0, known by its\n"
         "                      content) has a row per card and the columns Full\n"
         "                      Name, Given Name, Family Name, Organization, Title,\n"
         "                      Street, Extended Address, PO Box, Locality, Region,\n"
         "                      Postal Code, Country, Email, Phone (the preferred\n"
         "                      address, else the first)\n"
         "  --merge FILE.csv --template N\n"
         "                      prints every row through label N, storing none;\n"
         "                      nothing is printed if a row cannot be made a label\n"
         "  --print FIRST-LAST  prints labels FIRST to LAST (1-200) as F10 does (FIRST\n"
         "                      alone: that label)\n"
         "\n"
         "Row options, for --import and --merge:\n"
         "  --rows A-B[,C-D...] only these rows, numbered as the messages number them\n"
         "                      (the header is row 1)\n"
         "  --skip-bad-rows     a row that cannot be made a label is left out, named\n"
         "                      on standard error, instead of stopping everything\n"
         "  --keep-blank-lines  a template's lines are filled as they stand\n"
         "  --cut               values too long for their field are cut, not refused\n"
         "  --delimiter C       the separator of the file's columns (a character, or\n"
         "                      tab); without it, the one of comma, semicolon and tab\n"
         "                      that the header row holds most of\n"
         "  --encoding NAME     the file's character set as iconv names it (cp1252,\n"
         "                      latin1, UTF-16LE ...); without it, UTF-8, or UTF-16\n"
         "                      where the file starts with its byte-order mark\n"
         "\n"
         "Print options, for --print and --merge:\n"
         "  --quantity Q        copies, 0-9999 (default 1): with --print of the whole\n"
         "                      range, collated; with --merge of each row in turn\n"
         "  --across A          labels side by side, 0-99 (default 1)\n"
         "  --margin M          blanks ahead of every line, 0-99 (default 0)\n"
         "  --to DEST           LPT1, LPT2, LPT3 or OUT.TXT (default: the printer\n"
         "                      choice), - for standard output, or what a GLIMMER_LPTn\n"
         "                      may hold: a path, '|command', 'pdf:FILE', 'pdf|command'\n"
         "                      or 'png:FILE' (FILE-1.png, FILE-2.png ... at 150 dpi, a\n"
         "                      page each)\n"
         "  --dry-run           the printed lines to standard output in the terminal's\n"
         "                      characters instead; nothing is printed or written\n"
         "\n"
         "Label stock, for a PDF or PNG destination (glabels-data's products):\n"
         "  --stock \"BRAND PART\" prints onto a product, such as \"Avery 5160\" (any\n"
         "                      case; aliases too): its cells filled row by row from\n"
         "                      the start cell, a page per sheet, a roll's page the\n"
         "                      size of its label; the text of every label scaled down\n"
         "                      alike to fit the cells; --across and --margin do not\n"
         "                      apply. Without it: the stock of the port in\n"
         "                      printers.toml, if any\n"
         "  --start-at N        the first cell of the first sheet (default: the port's\n"
         "                      next_cell, else 1)\n"
         "  --offset X,Y        everything moved X mm right and Y mm down\n"
         "  --outline           every cell's outline drawn, for a test sheet\n"
         "  --list-stock [WORDS] the products whose brand, part or description hold\n"
         "                      the words: brand, part, paper, grid, label size\n"
         "\n"
         "On the full screen, Ctrl-P then S chooses the stock of the port typed (saved\n"
         "in printers.toml); F10 onto a sheet first shows its map, where the arrow keys\n"
         "move the starting cell (Enter prints, Esc goes back to the print panel).\n"
         "\n"
         "--import and --merge end with a line that says what was done; --quiet leaves\n"
         "it out. Numbers are read as the print panel reads them ('$' for\n"
         "hexadecimal). A counter of label N runs on from row to row of a merge.\n"
         "No output may be GLIMMER.DAT, GQT.996, an emergency copy (GLIMMER.SAV,\n"
         "GLIMMER.S01-S99) or a backup (GLIMMER.BAK, GLIMMER.B01-B99).\n"
         "Ctrl-C (or SIGTERM, SIGHUP) stops a mode at once and cancels its print: a\n"
         "printer command is stopped before its input ends, a pdf:FILE is replaced\n"
         "only by a complete run. A printer that takes nothing is said on standard\n"
         "error after half a second.\n"
         "Exit status: 0 done, 1 an error in the data, a printer or a file error\n"
         "(the reason on standard error), 2 a usage error, 130, 143 or 129 stopped\n"
         "by SIGINT, SIGTERM or SIGHUP.\n"
         "\n"
         "Printer ports: GLIMMER_LPT1, GLIMMER_LPT2, GLIMMER_LPT3 name a device, a "
         "file,\n"
         "'|command', 'pdf:FILE', 'pdf|command' or 'png:FILE' (LPT1 prints through\n"
         "'lp -s -o raw' when not set). Else ~/.config/glimmerquist/printers.toml\n"
         "gives each [LPTn] its destination, stock, offset = [X, Y] and next_cell; a\n"
         "printer command finds the paper in $GLIMMER_MEDIA (lp -o media=$GLIMMER_MEDIA\n"
         "-o print-scaling=none keeps a sheet's geometry).\n"
         "GLIMMER_8BIT_ALT=1: the terminal sends Alt-letter as the letter with its\n"
         "eighth bit set (a locale that is not UTF-8).\n"
         "Emergency copies of unsaved labels (GLIMMER.SAV, GLIMMER.S01, ...) are\n"
         "offered when the full screen starts; each mode says on standard error when\n"
         "some wait.\n";
}

namespace {

// The parser and what it reads: the options' texts before they are checked, and each
// option, to ask whether it was given.
struct Options {
  CLI::App app{"glimmer"};
  bool help = false, version = false, skipBadRows = false;
  std::string exportFile, importFile, mergeFile, range, templateText, quantityText,
      acrossText, marginText, rowsText, delimiterText;
  CLI::Option *exportOpt, *importOpt, *mergeOpt, *printOpt, *replaceOpt, *templateOpt,
      *cutOpt, *delimiterOpt, *encodingOpt, *quantityOpt, *acrossOpt, *marginOpt, *toOpt,
      *rowsOpt, *skipOpt, *keepOpt, *dryRunOpt, *quietOpt, *folderOpt, *wordsOpt;
  StockOptionTexts stockTexts;

  explicit Options(CommandLine& line);
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
};

Options::Options(CommandLine& line) {
  app.set_help_flag();  // --help is ours, with the display words
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  // The type names are what a message says a missing value is.
  exportOpt = app.add_option("--export", exportFile)->type_name("FILE.csv");
  importOpt = app.add_option("--import", importFile)->type_name("FILE.csv");
  mergeOpt = app.add_option("--merge", mergeFile)->type_name("FILE.csv");
  printOpt = app.add_option("--print", range)->type_name("FIRST-LAST");
  replaceOpt = app.add_flag("--replace", line.replace);
  templateOpt = app.add_option("--template", templateText)->type_name("N");
  cutOpt = app.add_flag("--cut", line.cut);
  delimiterOpt = app.add_option("--delimiter", delimiterText)->type_name("C");
  encodingOpt = app.add_option("--encoding", line.encoding)->type_name("NAME");
  quantityOpt = app.add_option("--quantity", quantityText)->type_name("Q");
  acrossOpt = app.add_option("--across", acrossText)->type_name("A");
  marginOpt = app.add_option("--margin", marginText)->type_name("M");
  toOpt = app.add_option("--to", line.destination)->type_name("DEST");
  rowsOpt = app.add_option("--rows", rowsText)->type_name("A-B[,C-D...]");
  skipOpt = app.add_flag("--skip-bad-rows", skipBadRows);
  keepOpt = app.add_flag("--keep-blank-lines", line.keepBlankLines);
  dryRunOpt = app.add_flag("--dry-run", line.dryRun);
  quietOpt = app.add_flag("--quiet", line.quiet);
  addStockOptions(app, line.stock, stockTexts);
  folderOpt = app.add_option("--dir,-C", line.folder)->type_name("DIR");
  wordsOpt = app.add_option("words", line.words);
  // An option given twice is refused below, in our words, not by the parser.
  for (CLI::Option* option : app.get_options()) {
    if (option != wordsOpt && option->get_items_expected_max() == 1)
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
}

// The arguments through the parser: an option it would refuse, or one given twice, is
// refused in our words.
base::Status readArguments(Options& o, const std::vector<std::string>& args) {
  if (const std::string why = unreadableOption(args, o.app); !why.empty())
    return base::fail(why);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    o.app.parse(reversed);
  } catch (const CLI::ParseError&) {
    // What is left after our own look at the words; the parser's text would not help.
    return base::fail("the options cannot be read as they stand");
  }
  for (const CLI::Option* option : o.app.get_options()) {
    if (option != o.wordsOpt && option->get_items_expected_max() == 1 &&
        option->count() > 1)
      return base::fail(option->get_name() + " is given more than once");
  }
  return {};
}

// The one mode the options name (none: the full screen, with its display words).
base::Status chooseMode(const Options& o, CommandLine& line) {
  int modes = 0;
  for (auto [option, mode] : {std::pair{o.exportOpt, CommandLine::Export},
                              std::pair{o.importOpt, CommandLine::Import},
                              std::pair{o.mergeOpt, CommandLine::Merge},
                              std::pair{o.printOpt, CommandLine::Print},
                              std::pair{o.stockTexts.list, CommandLine::ListStock}}) {
    if (option->count() > 0) {
      line.mode = mode;
      ++modes;
    }
  }
  if (modes > 1)
    return base::fail(
        "--export, --import, --merge, --print and --list-stock go one at a time");
  if (line.mode != CommandLine::FullScreen && !line.words.empty())
    return base::fail("\"" + line.words.front() +
                      "\": a display word goes with the full screen alone");
  return {};
}

// Each option goes with some of the modes.
base::Status checkOptionsBelong(const Options& o, const CommandLine& line) {
  using M = CommandLine::Mode;
  struct Belongs {
    CLI::Option* option;
    std::vector<M> modes;
    const char* text;
  };
  const std::vector<Belongs> belongs = {
      {o.replaceOpt, {M::Import}, "--import"},
      {o.templateOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.cutOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.delimiterOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.encodingOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.quantityOpt, {M::Print, M::Merge}, "--print or --merge"},
      {o.acrossOpt, {M::Print, M::Merge}, "--print or --merge"},
      {o.marginOpt, {M::Print, M::Merge}, "--print or --merge"},
      {o.toOpt, {M::Print, M::Merge}, "--print or --merge"},
      {o.rowsOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.skipOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.keepOpt, {M::Import, M::Merge}, "--import or --merge"},
      {o.dryRunOpt, {M::Print, M::Merge}, "--print or --merge"},
      {o.quietOpt,
       {M::Export, M::Import, M::Merge, M::Print},
       "--export, --import, --merge or --print"},
      {o.stockTexts.product, {M::Print, M::Merge}, "--print or --merge"},
      {o.stockTexts.startAt, {M::Print, M::Merge}, "--print or --merge"},
      {o.stockTexts.offset, {M::Print, M::Merge}, "--print or --merge"},
      {o.stockTexts.outline, {M::Print, M::Merge}, "--print or --merge"},
  };
  for (const Belongs& b : belongs) {
    if (b.option->count() > 0 &&
        std::find(b.modes.begin(), b.modes.end(), line.mode) == b.modes.end())
      return base::fail(b.option->get_name() + " goes with " + b.text);
  }
  if (o.folderOpt->count() > 0 && line.folder.empty())
    return base::fail("--dir: the folder is empty");
  return {};
}

base::Status checkTemplateNeeds(const Options& o, const CommandLine& line) {
  if (line.mode == CommandLine::Merge && o.templateOpt->count() == 0)
    return base::fail(
        "--merge needs --template N, the label the rows are printed through");
  if (o.keepOpt->count() > 0 && o.templateOpt->count() == 0)
    return base::fail("--keep-blank-lines goes with --template");
  return {};
}

// --template and the range of --print.
base::Status readLabelNumbers(const Options& o, CommandLine& line) {
  if (o.templateOpt->count() > 0) {
    long n = 0;
    if (!readNumber(o.templateText, 1, labels::kSlots, n))
      return base::fail("--template: \"" + o.templateText +
                        "\" is not a label number 1-200");
    line.templateLabel = static_cast<int>(n);
  }
  std::string why;
  if (line.mode == CommandLine::Print &&
      !readRange(o.range, line.firstLabel, line.lastLabel, why))
    return base::fail("--print: \"" + o.range + "\" " + why);
  return {};
}

base::Status readRowChoice(const Options& o, CommandLine& line) {
  std::string why;
  if (o.rowsOpt->count() > 0 && !line.rows.rows.parse(o.rowsText, why))
    return base::fail("--rows: " + why);
  line.rows.skipBad = o.skipBadRows;
  return {};
}

base::Status readPrintNumbers(const Options& o, CommandLine& line) {
  struct NumberOption {
    CLI::Option* option;
    const std::string& text;
    long high;
    int& value;
  };
  for (const NumberOption& n :
       {NumberOption{o.quantityOpt, o.quantityText, 9999, line.quantity},
        NumberOption{o.acrossOpt, o.acrossText, 99, line.labelsAcross},
        NumberOption{o.marginOpt, o.marginText, 99, line.leftMargin}}) {
    if (n.option->count() == 0) continue;
    long value = 0;
    if (!readNumber(n.text, 0, n.high, value))
      return base::fail(n.option->get_name() + ": \"" + n.text + "\" is not a number 0-" +
                        std::to_string(n.high));
    n.value = static_cast<int>(value);
  }
  return {};
}

// --delimiter and --encoding.
base::Status readCsvFormat(const Options& o, CommandLine& line) {
  if (o.delimiterOpt->count() > 0 && !readDelimiter(o.delimiterText, line.delimiter))
    return base::fail("--delimiter: \"" + o.delimiterText +
                      "\" is not one character such as ';' or the word tab");
  if (o.encodingOpt->count() > 0 && !csv::encodingKnown(line.encoding))
    return base::fail(
        "--encoding: \"" + line.encoding +
        "\" is not a character set this system knows (iconv -l lists them)");
  return {};
}

base::Status readDestinationAndFile(const Options& o, CommandLine& line) {
  if (o.toOpt->count() > 0) {
    if (const std::string problem = destinationProblem(line.destination);
        !problem.empty())
      return base::fail("--to: " + problem);
  }
  line.file = o.exportFile + o.importFile + o.mergeFile;  // the one given
  if (line.mode != CommandLine::Print && line.file.empty())
    return base::fail("the file name is empty");
  return {};
}

// The values of a mode other than the full screen, checked in this order.
base::Status readModeOptions(const Options& o, CommandLine& line) {
  if (std::string problem; !readStockOptions(o.stockTexts, line.stock, problem))
    return base::fail(problem);
  if (line.mode == CommandLine::ListStock) return {};
  if (base::Status needs = checkTemplateNeeds(o, line); !needs) return needs;
  for (base::Status (*step)(const Options&, CommandLine&) :
       {readLabelNumbers, readRowChoice, readPrintNumbers, readCsvFormat,
        readDestinationAndFile}) {
    if (base::Status done = step(o, line); !done) return done;
  }
  return {};
}

// The whole command line, a usage problem with its reason.
base::Status readCommandLine(const std::vector<std::string>& args, CommandLine& line) {
  Options o(line);
  if (base::Status read = readArguments(o, args); !read) return read;
  if (o.help || o.version) {
    line.mode = o.help ? CommandLine::Help : CommandLine::Version;
    return {};
  }
  if (base::Status mode = chooseMode(o, line); !mode) return mode;
  if (base::Status belong = checkOptionsBelong(o, line); !belong) return belong;
  if (line.mode == CommandLine::FullScreen) return {};
  return readModeOptions(o, line);
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                      ModeResult& error) {
  line = CommandLine{};
  const base::Status read = readCommandLine(args, line);
  if (!read) error = usageError(read.reason());
  return read.ok();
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
