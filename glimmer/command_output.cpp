// The command line's print targets, the disk files among them that a run may replace
// whole, and the printed lines as the terminal's text.
#include "glimmer/command_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/charset.h"
#include "console/termcaps.h"
#include "labels/labels.h"

namespace glimmer {

namespace {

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

}  // namespace

// ---------------------------------------------------------------------------------------
// Targets
// ---------------------------------------------------------------------------------------

PrintTarget printTarget(const std::string& to) {
  PrintTarget target;
  if (to.empty()) {
    labels::ProgramSettings settings;
    labels::readSettings(settings);
    target.choice = settings.printerChoice;
    if (target.choice < 1 || target.choice > 4) target.choice = 1;  // as F10 takes it
  } else if (const int port = dos::printerPortOf(to); port != 0) {
    target.choice = port;
  } else if (isOutTxt(to)) {
    target.choice = 4;
  } else {
    target.value = to;
    target.name = to == "-" ? "standard output" : to;
    return target;
  }
  if (target.choice == 4) {
    target.name = "OUT.TXT";
  } else {
    target.name = "LPT" + std::to_string(target.choice);
    target.value = dos::printerDestination(target.choice);
  }
  return target;
}

void openTarget(const PrintTarget& target, printrun::PrintStream& stream,
                dos::PortWaiter* waiter) {
  stream.setWaiter(waiter);
  if (target.choice != 0) {
    stream.open(target.choice);
  } else if (target.standardOutput()) {
    stream.openFile(dos::File::standardOutput());
  } else {
    stream.openDestination(target.value);
  }
}

std::string replaceableFile(const PrintTarget& target) {
  if (target.choice == 4) return dos::resolveName("out.txt");
  if (target.standardOutput()) return {};
  const dos::Destination d = dos::parseDestination(target.value);
  if (d.command || d.pdf || d.target.empty() || d.target.rfind("/dev/", 0) == 0)
    return {};
  struct stat st;
  if (lstat(d.target.c_str(), &st) != 0)
    return errno == ENOENT ? d.target : std::string();
  // A link is written through, as it stands; a file this user may not write is left to
  // fail as it does when opened.
  if (!S_ISREG(st.st_mode) || access(d.target.c_str(), W_OK) != 0) return {};
  return d.target;
}

bool isPdfFile(const PrintTarget& target) {
  if (target.choice == 4 || target.standardOutput()) return false;
  const dos::Destination d = dos::parseDestination(target.value);
  return d.pdf && !d.command;
}

std::string storeFileOf(const PrintTarget& target) {
  if (target.standardOutput()) return {};
  if (target.choice != 4) {
    const dos::Destination d = dos::parseDestination(target.value);
    if (d.command) return {};
    std::string file = labels::storeFileUnder(d.target);
    if (!file.empty()) return file;
  }
  return labels::storeFileUnder(replaceableFile(target));
}

// ---------------------------------------------------------------------------------------
// The lines as text
// ---------------------------------------------------------------------------------------

struct TextLinesSink::Glyphs {
  con::GlyphTable table;
};

namespace {
constexpr size_t kBufferBytes = 1 << 20;
}

TextLinesSink::TextLinesSink()
    : glyphs_(std::make_unique<Glyphs>(
          Glyphs{con::makeGlyphTable(con::localeCodeset(), con::TerminalCaps{})})),
      out_(dos::File::standardOutput()) {
  buffer_.reserve(kBufferBytes);
}

TextLinesSink::~TextLinesSink() = default;

void TextLinesSink::writeOut() {
  if (failed_ || buffer_.empty()) return;
  if (!out_.writeAll(buffer_)) failed_ = true;
  buffer_.clear();
}

void TextLinesSink::line(std::string_view text) {
  if (failed_) return;
  for (char c : text) buffer_ += glyphs_->table.text[static_cast<unsigned char>(c)];
  buffer_ += '\n';
  if (buffer_.size() >= kBufferBytes) writeOut();
}

bool TextLinesSink::end() {
  writeOut();
  if (!out_.close()) failed_ = true;
  return !failed_;
}

std::string TextLinesSink::failureReason() const {
  return std::strerror(out_.lastError() != 0 ? out_.lastError() : EIO);
}

}  // namespace glimmer
