// Paths and copies: the destination's path rules, the copy pair and its block copy.
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "install/install.h"

namespace install {

const ShippedFile kGlimmerProgram{"glimmer", true};
const ShippedFile kStartingDatafile{"glimmer.dat", false, true};
const ShippedFile kManual{"pagevue.doc", false};
const ShippedFile kViewerProgram{"pagevue", true};
const ShippedFile kOrderForm{"buysheet.doc", false};

namespace {

// The file being copied and its copy, between openCopyPair and copyFileData. The copy
// is written under a temporary name beside its destination and renamed into place when
// complete, so a copy that fails leaves what was there whole, and a link there is
// replaced, never the file it names.
struct CopyPair {
  dos::File source;
  dos::StagedFile copy;
  std::string fileName;       // as shipped
  std::string sourcePath;     // native
  std::string copyPath;       // native
  bool program = false;       // the copy is to be executable
  bool neverReplace = false;  // an entry already at the destination is left
  bool itself = false;        // the copy is the source: nothing to do
};
CopyPair pair;

// Why the last copy failed, as a line to show; empty when its source was missing.
std::string problem;

// One buffer for every copy, made on first use.
std::vector<char>& copyBuffer() {
  static std::vector<char> buffer(kCopyBlock);
  return buffer;
}

std::string reasonText(int error) { return std::strerror(error != 0 ? error : EIO); }

void readingFailed(int error) {
  problem = "Reading " + pair.fileName + " failed: " + reasonText(error) + ".";
}

void writingFailed(int error) {
  problem = "Writing " + pair.fileName + " to " + installState().destination +
            " failed: " + reasonText(error) + ".";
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
  problem.clear();
  pair.fileName = file.fileName;
  const std::string& destination = installState().destination;
  pair.sourcePath = dos::resolveName(file.fileName);
  pair.source = dos::File::openReadPath(pair.sourcePath);
  if (!pair.source.isOpen()) {
    // Missing from the start directory: the messages already say where to look.
    if (pair.source.lastError() != ENOENT) readingFailed(pair.source.lastError());
    return false;
  }
  if (!dos::nativeFilePath(trimBlanks(withBackslash(destination)) + file.fileName,
                           pair.copyPath)) {
    pair.source.close();
    writingFailed(ENOENT);
    return false;
  }
  // Copying a file onto itself would gain nothing.
  if (dos::sameFile(pair.sourcePath, pair.copyPath)) {
    pair.source.close();
    pair.itself = true;
    con::writeLine(std::string("Keeping... ") + file.fileName + ", already in " +
                   destination);
    return true;
  }
  if (!pair.copy.open(pair.copyPath)) {
    pair.source.close();
    writingFailed(pair.copy.lastError());
    return false;
  }
  pair.program = file.program;
  pair.neverReplace = file.neverReplace;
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
    if (pair.source.lastError() != 0) {
      readingFailed(pair.source.lastError());
      break;
    }
    size_t put = got > 0 ? pair.copy.write(buffer.data(), got) : 0;
    if (pair.copy.lastError() != 0 || put < got) {
      writingFailed(pair.copy.lastError());
      break;
    }
    if (got == 0) {
      copied = true;
      break;
    }
  }
  pair.source.close();
  if (copied && pair.program) pair.copy.makeExecutable();
  // Data the system could not store shows up as a failing commit; nothing is put in
  // place then.
  if (copied && !pair.copy.commit(!pair.neverReplace)) {
    writingFailed(pair.copy.lastError());
    copied = false;
  }
  pair.copy.discard();
  pair = CopyPair{};
  return copied;
}

std::string copyProblem() { return problem; }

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
