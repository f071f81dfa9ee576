// A test fixture for whole-program and screen tests: a fresh temporary working
// directory (the current directory during the test), a headless console with its key
// script, and a fixed date for the DOS layer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/headless.h"
#include "dos/dos.h"
#include "support/dos_faults.h"

namespace testsupport {

// What a shell command prints on its standard output.
std::string commandOutput(const std::string& command);

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Files in the working directory.
  std::string readFile(const std::string& name) const;
  void writeFile(const std::string& name, const std::string& bytes) const;
  bool fileExists(const std::string& name) const;
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  con::HeadlessBackend keys;  // the key script and the screen read-out
  std::filesystem::path dir_;

 private:
  std::filesystem::path oldDir_;
  std::string oldConfigHome_;
  bool hadConfigHome_ = false;
};

}  // namespace testsupport
