// The documents shipped in dist, as the viewer reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "viewer_fixture.h"

namespace {

using viewertest::ViewerTest;

std::string shipped(const std::string& name) {
  std::ifstream in(std::filesystem::path(GLIMMER_DIST_DIR) / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The lines of a CR LF text; fails the test on a bare CR or LF.
std::vector<std::string> dosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "the text does not end with CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(ViewerTest, TheShippedDocumentsAreCleanCodePage437Text) {
  for (const char* name : {"pagevue.doc", "buysheet.doc"}) {
    std::vector<std::string> lines = dosLines(shipped(name));
    ASSERT_FALSE(lines.empty()) << name;
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      EXPECT_LE(line.size(), 75u) << name << " line " << n + 1;
      for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        EXPECT_TRUE(c >= 32 && c != 127) << name << " line " << n + 1 << ": " << int(c);
      }
    }
  }
}

TEST_F(ViewerTest, TheShippedOrderFormFollowsTheManualAndPrintsWithF5) {
  const std::string manual = shipped("pagevue.doc");
  const std::string form = shipped("buysheet.doc");
  const std::vector<std::string> manualLines = dosLines(manual);
  const std::vector<std::string> formLines = dosLines(form);
  ASSERT_EQ(formLines.at(0).at(0), '~');
  writeFile("pagevue.doc", manual);
  writeFile("buysheet.doc", form);
  pressExtendedLater(con::scan::F5);
  EXPECT_FALSE(run());
  EXPECT_EQ(static_cast<size_t>(state().lineCount),
            manualLines.size() + formLines.size());
  std::string expected;
  for (const std::string& line : formLines) expected += viewertest::printed(line);
  EXPECT_EQ(printerOutput(),
            expected + "\f\r\n");  // nothing of the manual is taken for it
}

}  // namespace
