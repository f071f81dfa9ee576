#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

using dostest::DosTest;
using Lines = std::vector<std::string>;

struct TextCase {
  const char* what;
  std::string bytes;
  size_t maxChars;
  Lines lines;
};

std::vector<TextCase> textCases() {
  std::string wide(4095, 'w');  // puts a line end across the reader's 4096-byte chunks
  std::string huge(10000, 'h');
  return {
      {"CR LF", "one\r\ntwo\r\n", 79, {"one", "two"}},
      {"bare LF", "one\ntwo\n", 79, {"one", "two"}},
      {"mixed line ends", "one\r\ntwo\nthree\r\n", 79, {"one", "two", "three"}},
      {"lone CR", "one\rtwo\r\n", 79, {"one", "two"}},
      {"CR CR LF", "a\r\r\nb", 79, {"a", "", "b"}},
      {"LF CR", "a\n\rb", 79, {"a", "", "b"}},
      {"Ctrl-Z mid-line", "one\r\ntw\x1Ao\r\nthree\r\n", 79, {"one", "tw"}},
      {"Ctrl-Z at a line start", "one\r\n\x1Amore\r\n", 79, {"one"}},
      {"Ctrl-Z after the last line", "one\r\n\x1A", 79, {"one"}},
      {"Ctrl-Z first", "\x1Aone\r\n", 79, {}},
      {"missing last line end", "one\r\ntwo", 79, {"one", "two"}},
      {"last line ends in CR", "one\r", 79, {"one"}},
      {"long line cut, rest skipped", "abcdefgh\r\nxy\r\n", 3, {"abc", "xy"}},
      {"cut line without line end", "abcdefgh", 3, {"abc"}},
      {"Ctrl-Z in the skipped rest", "abcdef\x1Agh\r\nxy\r\n", 3, {"abc"}},
      {"line of exactly maxChars", "abc\r\nd\r\n", 3, {"abc", "d"}},
      {"empty file", "", 79, {}},
      {"one empty line", "\r\n", 79, {""}},
      {"empty lines", "\r\n\n\r\n", 79, {"", "", ""}},
      {"controls and high bytes kept", "a\tb\x01\xB3\xFF\r\n", 79, {"a\tb\x01\xB3\xFF"}},
      {"CR LF across chunks", wide + "\r\nnext\r\n", 5000, {wide, "next"}},
      {"line longer than a chunk", huge + "\r\ntail", 79, {std::string(79, 'h'), "tail"}},
  };
}

TEST_F(DosTest, TextLines) {
  for (const TextCase& c : textCases()) {
    SCOPED_TRACE(c.what);
    writeFile("text.doc", c.bytes);
    dos::TextReader reader;
    ASSERT_TRUE(reader.open("TEXT.DOC"));
    Lines got;
    std::string line;
    while (!reader.atEnd()) {
      ASSERT_TRUE(reader.readLine(line, c.maxChars));
      got.push_back(line);
      ASSERT_LE(got.size(), c.lines.size() + 1);  // stop a runaway reader
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_FALSE(reader.readLine(line, c.maxChars));
    EXPECT_TRUE(reader.atEnd());
    reader.close();
  }
}

TEST_F(DosTest, ReadLineAloneFindsTheEnd) {
  writeFile("pagevue.doc", "one\r\ntwo\r\n");
  dos::TextReader reader;
  ASSERT_TRUE(reader.open("pagevue.doc"));
  std::string line = "stale";
  ASSERT_TRUE(reader.readLine(line, 79));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(reader.readLine(line, 79));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(reader.readLine(line, 79));
  EXPECT_EQ(line, "");
}

TEST_F(DosTest, MissingTextFileIsAtItsEnd) {
  dos::TextReader reader;
  EXPECT_FALSE(reader.open("buysheet.doc"));
  EXPECT_TRUE(reader.atEnd());
  std::string line;
  EXPECT_FALSE(reader.readLine(line, 79));
}

TEST_F(DosTest, ReaderCanBeOpenedAgainOnAnotherFile) {
  writeFile("PAGEVUE.DOC", "manual\r\n");
  writeFile("BuySheet.Doc", "~order\r\n");
  dos::TextReader reader;
  std::string line;
  ASSERT_TRUE(reader.open("pagevue.doc"));
  ASSERT_TRUE(reader.readLine(line, 79));
  EXPECT_EQ(line, "manual");
  reader.close();
  ASSERT_TRUE(reader.open("buysheet.doc"));
  ASSERT_TRUE(reader.readLine(line, 79));
  EXPECT_EQ(line, "~order");
  EXPECT_TRUE(reader.atEnd());
}

}  // namespace
