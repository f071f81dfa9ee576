// Where the command line's print modes send their lines besides a printer port: a disk
// file replaced whole only once a run is complete, and the lines as text in the
// terminal's character set for a look before printing (--dry-run).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "printrun/printrun.h"

namespace glimmer {

// What --to (or the saved printer choice) names.
struct PrintTarget {
  int choice = 0;     // 1-3 a printer port, 4 OUT.TXT, 0 the value alone
  std::string value;  // what is opened: the port's mapped value, or --to as given
  std::string name;   // for messages: "LPT1", "OUT.TXT", "standard output", a path
  bool standardOutput() const { return choice == 0 && value == "-"; }
};
// An empty destination stands for the saved printer choice.
PrintTarget printTarget(const std::string& destination);
// Opens the stream on the target; a printer port waits through the waiter (not owned).
void openTarget(const PrintTarget& target, printrun::PrintStream& stream,
                dos::PortWaiter* waiter);
// The target is a PDF file ("pdf:PATH"), which the port writes staged when it is a
// regular file or nothing yet.
bool isPdfFile(const PrintTarget& target);

// The disk file (a native path) the target writes when it is one that can be written
// under another name and put in place whole: OUT.TXT, or a port or path that names a
// regular file this user may write or nothing yet. Empty for a printer command, a PDF,
// a device, a pipe, a link and standard output.
std::string replaceableFile(const PrintTarget& target);

// The bare name of the label store's file (labels::storeFileUnder) that printing to the
// target would write onto, through its path or the file replaceableFile gives; empty for
// none, a printer command and standard output.
std::string storeFileOf(const PrintTarget& target);

// The printed lines as text on standard output: each code page 437 character as the
// terminal's character set has it (UTF-8: the glyph the PC shows), a line feed after
// every line.
class TextLinesSink : public printrun::RowSink {
 public:
  TextLinesSink();
  ~TextLinesSink() override;
  void beginRow(const printrun::RowGeometry&) override {}
  void line(std::string_view text) override;
  void endRow() override {}
  bool end() override;
  std::string destination() const override { return "standard output"; }
  std::string failureReason() const override;

 private:
  void writeOut();

  struct Glyphs;
  std::unique_ptr<Glyphs> glyphs_;
  dos::File out_;
  std::string buffer_;
};

}  // namespace glimmer
