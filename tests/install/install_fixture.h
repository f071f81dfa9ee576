// An install run on the headless console: a distribution folder ("kit") inside a
// temporary home directory (drive C:), install started in it, every frame kept, the run
// stopped when the key script ends.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "install/install.h"
#include "support/fixture.h"

namespace installtest {

namespace fs = std::filesystem;

// Distinct contents for each shipped file; the programs are larger than one copy block.
inline std::string pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
  return bytes;
}

struct Shipped {
  const char* name;
  std::string bytes;
  bool program;
};

inline std::vector<Shipped> kitFiles() {
  return {{"glimmer", pattern(70001, 1), true},
          {"glimmer.dat", pattern(size_t{3} * 303, 2), false},
          {"pagevue.doc", "The manual\r\nof Glimmerquist\r\n", false},
          {"pagevue", pattern(64000, 3), true},  // exactly two blocks
          {"buysheet.doc", "Order form\r\n~\r\n", false}};
}

// A screen as the program presented it (before each wait for a key and each pause).
struct Frame {
  std::vector<std::string> rows;  // [0] is row 1, trailing blanks removed
  int cursorColumn = 0;
  int cursorRow = 0;
  bool contains(const std::string& text) const {
    for (const std::string& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
};

inline std::string trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

class InstallTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    if (const char* old = std::getenv("HOME")) savedHome_ = old;
    home = dir_ / "home";
    kit = home / "kit";
    fs::create_directories(kit);
    setenv("HOME", home.c_str(), 1);
    for (const Shipped& file : kitFiles()) {
      writeAt(kit / file.name, file.bytes);
      if (file.program) fs::permissions(kit / file.name, fs::perms(0755));
    }
    fs::current_path(kit);  // install is started in the distribution folder
    keys.onPresent = [this](const con::Screen& screen) {
      Frame frame;
      for (int r = 1; r <= con::kRows; ++r)
        frame.rows.push_back(trimmed(keys.rowText(r)));
      frame.cursorColumn = screen.cursorColumn;
      frame.cursorRow = screen.cursorRow;
      frames.push_back(frame);
    };
  }

  void TearDown() override {
    keys.onPresent = nullptr;
    if (savedHome_.empty()) {
      unsetenv("HOME");
    } else {
      setenv("HOME", savedHome_.c_str(), 1);
    }
    HeadlessTest::TearDown();
  }

  // Runs install; true when it ended by itself, false when it stopped waiting for a key
  // after the script ran out.
  bool run() {
    try {
      exitCode = install::installMain();
      return true;
    } catch (const con::KeysExhausted&) {
      return false;
    }
  }

  static std::string readAt(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void writeAt(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
  static bool executable(const fs::path& file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 && (st.st_mode & 0100) != 0;
  }
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string row(int r) const { return trimmed(keys.rowText(r)); }
  // The whole screen as one text, rows joined without separators, so a line that ran on
  // into the next row is still found whole.
  std::string screenText() const {
    std::string all;
    for (int r = 1; r <= con::kRows; ++r) all += keys.rowText(r);
    return all;
  }
  // The last frame showing the documentation question: the screen with every copy
  // message, just before the closing note took it.
  const Frame* copyLog() const {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
      if (it->contains("Install Documentation? (Y/N)")) return &*it;
    return nullptr;
  }

  fs::path home;  // drive C:
  fs::path kit;   // the distribution folder, install's start directory
  std::vector<Frame> frames;
  int exitCode = -1;

 private:
  std::string savedHome_;
};

}  // namespace installtest
