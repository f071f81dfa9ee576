// Paths and copies: the destination's path rules, the copy pair and its block copy.
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "install/install.h"

namespace install {

const ShippedFile kGlimmerProgram{"glimmer", true};
const ShippedFile kStartingDatafile{"glimmer.dat", false};
const ShippedFile kManual{"pagevue.doc", false};
const ShippedFile kViewerProgram{"pagevue", true};
const ShippedFile kOrderForm{"buysheet.doc", false};

namespace {

// The file being copied and its copy, between openCopyPair and copyFileData.
struct CopyPair {
  dos::File source;
  dos::File copy;
  std::string sourcePath;  // native
  std::string copyPath;    // native
  bool program = false;    // the copy is to be executable
  bool itself = false;     // the copy is the source: nothing to do
};
CopyPair pair;

// One buffer for every copy, made on first use.
std::vector<char>& copyBuffer() {
  static std::vector<char> buffer(kCopyBlock);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------

std::string trimBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  return std::string(text.substr(start));
}

std::string withBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != ':' && out.back() != '\\') out += '\\';
  return out;
}

bool fileExists(std::string_view path) { return dos::exists(path); }

bool isDriveRoot(std::string_view path) {
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive &&
         (path.size() == 2 || (path.size() == 3 && (path[2] == '\\' || path[2] == '/')));
}

// ---------------------------------------------------------------------------------------
// Copying
// ---------------------------------------------------------------------------------------

bool openCopyPair(const ShippedFile& file) {
  pair = CopyPair{};
  const std::string& destination = installState().destination;
  pair.sourcePath = dos::resolveName(file.fileName);
  pair.source = dos::File::openReadPath(pair.sourcePath);
  if (!pair.source.isOpen()) return false;
  if (!dos::nativeFilePath(trimBlanks(withBackslash(destination)) + file.fileName,
                           pair.copyPath)) {
    pair.source.close();
    return false;
  }
  // Creating the copy would empty the source before it is read.
  if (dos::sameFile(pair.sourcePath, pair.copyPath)) {
    pair.source.close();
    pair.itself = true;
    con::writeLine(std::string("Keeping... ") + file.fileName + ", already in " +
                   destination);
    return true;
  }
  pair.copy = dos::File::createPath(pair.copyPath);
  if (!pair.copy.isOpen()) {
    pair.source.close();
    return false;
  }
  pair.program = file.program;
  con::writeLine(std::string("Copying... ") + file.fileName + " to... " + destination);
  return true;
}

bool copyFileData() {
  if (pair.itself) {
    pair = CopyPair{};
    return true;
  }
  std::vector<char>& buffer = copyBuffer();
  bool copied = false;
  for (;;) {
    size_t got = pair.source.read(buffer.data(), buffer.size());
    bool readFailed = pair.source.lastError() != 0;
    size_t put = got > 0 ? pair.copy.write(buffer.data(), got) : 0;
    bool writeFailed = pair.copy.lastError() != 0 || put < got;
    if (readFailed || writeFailed) break;
    if (got == 0) {
      copied = true;
      break;
    }
  }
  pair.source.close();
  // Data the system could not store shows up as a failing close.
  if (!pair.copy.close()) copied = false;
  if (copied && pair.program) dos::makeExecutable(pair.copyPath);
  pair = CopyPair{};
  return copied;
}

// ---------------------------------------------------------------------------------------
// The closing note
// ---------------------------------------------------------------------------------------

std::string shellWord(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' || c == '-' ||
                c == '+' || c == ',' || c == ':' || c == '@' || c == '%' || c == '=';
    if (!safe) plain = false;
  }
  if (plain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A program cannot change its caller's directory here, so the note says where the
// product is and which commands get there and start it.
std::vector<std::string> closingNote(std::string_view destination,
                                     const std::string& directory) {
  // The command stands on a line of its own, whole even when the directory is long.
  std::string cd = "cd " + shellWord(directory);
  if (isDriveRoot(destination)) {
    return {"Glimmerquist is now in the " + std::string(1, destination[0]) +
                " drive, your home directory " + directory + ".",
            "Run Glimmerquist there by typing", cd,
            "and pressing Enter, then typing ./glimmer and pressing Enter."};
  }
  return {"Please read:",
          "",
          "Glimmerquist is now in the " + directory + " directory.  To run",
          "Glimmerquist you must first get in this directory by typing",
          cd,
          "and pressing Enter, then run by typing ./glimmer and pressing Enter."};
}

}  // namespace install
