// Build tool: turns a UTF-8 document source into the shipped form that PAGEVUE reads:
// code page 437, CR LF line ends. It refuses (exit code 1, the line named) a character
// code page 437 lacks, a control character, a line longer than 75 characters, and a
// misplaced order-form mark: with --order-form the first line must start with '~', and
// without it no line may (the viewer would take the manual's rest for the order form).
// Every @VERSION@ in the source becomes the product's version.
//
//   make_doc [--order-form] source.txt output.doc
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "version.h"

namespace {

constexpr size_t kMaxLineLength = 75;

bool fail(const std::string& source, size_t lineNumber, const std::string& why) {
  std::cerr << source << ":" << lineNumber << ": " << why << "\n";
  return false;
}

bool convert(const std::string& source, const std::string& text, bool orderForm,
             std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kMark = "@VERSION@";
    for (size_t at; (at = line.find(kMark)) != std::string::npos;)
      line.replace(at, kMark.size(), glimmerquist::kVersion);
    lines.push_back(line);
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::string bytes;
    for (size_t i = 0; i < line.size();) {
      char32_t code = 0;
      if (!con::nextCodePoint(line, i, code))
        return fail(source, n + 1, "malformed UTF-8");
      if (code < 0x20 || code == 0x7F) return fail(source, n + 1, "control character");
      int byte = con::unicodeToCp437(code);
      if (byte < 0) return fail(source, n + 1, "character not in code page 437");
      // Glyphs in the control range (such as the arrows) are refused too: their bytes
      // would end the line or the text (Ctrl-Z) or reach the printer as controls.
      if (byte < 0x20 || byte == 0x7F)
        return fail(source, n + 1, "character stored as a control byte");
      bytes.push_back(static_cast<char>(byte));
    }
    if (bytes.size() > kMaxLineLength)
      return fail(source, n + 1, "line over 75 characters");
    bool marked = !bytes.empty() && bytes[0] == '~';
    if (orderForm && n == 0 && !marked)
      return fail(source, 1, "an order form must start with '~'");
    if (!orderForm && marked)
      return fail(source, n + 1, "only the order form may start a line with '~'");
    out += bytes;
    out += "\r\n";
  }
  if (orderForm && lines.empty()) return fail(source, 1, "empty order form");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool orderForm = !args.empty() && args[0] == "--order-form";
  if (orderForm) args.erase(args.begin());
  if (args.size() != 2) {
    std::cerr << "usage: make_doc [--order-form] source.txt output.doc\n";
    return 2;
  }
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::cerr << args[0] << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string out;
  if (!convert(args[0], text.str(), orderForm, out)) return 1;
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::cerr << args[1] << ": cannot be written\n";
    std::remove(args[1].c_str());
    return 1;
  }
  return 0;
}
