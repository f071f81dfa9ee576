#include "support/fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

void HeadlessTest::SetUp() {
  oldDir_ = std::filesystem::current_path();
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "glimmer-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  ASSERT_NE(made, nullptr);
  dir_ = made;
  std::filesystem::current_path(dir_);
  // The user's own printer set-up is never read nor written by a test.
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfigHome_ = old;
  hadConfigHome_ = std::getenv("XDG_CONFIG_HOME") != nullptr;
  setenv("XDG_CONFIG_HOME", (dir_ / ".config").c_str(), 1);
  con::useBackend(&keys);
  con::setTextMode(3);
  dos::testing::setToday({2026, 12, 23});
  dos::testing::clearFaults();
}

void HeadlessTest::TearDown() {
  con::setEndingHook(nullptr);  // a program stopped mid-run leaves none behind
  dos::testing::clearFaults();
  dos::testing::clearToday();
  con::useBackend(nullptr);
  if (hadConfigHome_) {
    setenv("XDG_CONFIG_HOME", oldConfigHome_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  dos::setConfiguredDestination(1, "");
  dos::setConfiguredDestination(2, "");
  dos::setConfiguredDestination(3, "");
  std::filesystem::current_path(oldDir_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string HeadlessTest::readFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void HeadlessTest::writeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary);
  out << bytes;
}

bool HeadlessTest::fileExists(const std::string& name) const {
  return std::filesystem::exists(dir_ / name);
}

}  // namespace testsupport
