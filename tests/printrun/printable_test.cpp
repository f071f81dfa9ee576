// The printable-byte rule held three ways: the table against a chart of the code page
// written out here, the eight-at-a-time check against the table for every code at
// every position of a line, and the printed bytes of a run at the edges of the rule.
#include "printrun/printable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "labels/labels.h"
#include "printrun/printrun.h"
#include "support/fixture.h"

namespace {

using printrun::detail::hasUnprintable;
using printrun::detail::printable;

// Code page 437 by rows of sixteen codes (00h-0Fh first): '=' prints as itself, '_'
// as a blank. Control codes and the box-drawing, Greek and mathematical signs (B0h on)
// are blanks; the letters, the accented letters and the signs up to AFh print.
constexpr const char* kChart[16] = {
    "________________",  // 00h control codes
    "________________",  // 10h
    "================",  // 20h blank, punctuation, digits
    "================",  // 30h
    "================",  // 40h capitals
    "================",  // 50h
    "================",  // 60h small letters
    "================",  // 70h ... 7Fh
    "================",  // 80h accented letters
    "================",  // 90h
    "================",  // A0h ... AFh
    "________________",  // B0h shades and boxes
    "________________",  // C0h
    "________________",  // D0h
    "________________",  // E0h Greek and signs
    "________________",  // F0h
};

bool printsAsItself(int code) { return kChart[code / 16][code % 16] == '='; }

TEST(PrintableTest, TheTableMatchesTheChart) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char expected = printsAsItself(code) ? static_cast<char>(code) : ' ';
    EXPECT_EQ(printable.map[static_cast<size_t>(code)], expected);
  }
}

// A 40-character line of letters (and the 8 bytes a word read may look at past it).
using Line = std::array<uint8_t, labels::kLineWidth + 8>;
Line letters() {
  Line line;
  line.fill('M');
  return line;
}

// Every code at every position, the line cut right after it and at its full width:
// the check finds the code exactly when the table does not print it as itself.
TEST(PrintableTest, TheWordCheckAgreesWithTheTableForEveryCodeAtEveryPosition) {
  for (int code = 0; code < 256; ++code) {
    const bool unprintable =
        static_cast<uint8_t>(printable.map[static_cast<size_t>(code)]) != code;
    for (int at = 0; at < labels::kLineWidth; ++at) {
      Line line = letters();
      line[static_cast<size_t>(at)] = static_cast<uint8_t>(code);
      for (int length : {at + 1, labels::kLineWidth}) {
        ASSERT_EQ(hasUnprintable(line.data(), length), unprintable)
            << "code " << code << " at " << at << ", length " << length;
      }
      // Past the length it is not looked at, in the same word or a later one.
      ASSERT_FALSE(hasUnprintable(line.data(), at)) << "code " << code << " at " << at;
    }
  }
}

// Two codes side by side, within a word and across the boundary of two: one code's
// sum never reaches into its neighbour's byte.
TEST(PrintableTest, NeighbouringCodesDoNotChangeEachOthersAnswer) {
  for (int at : {6, 7}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        Line line = letters();
        line[static_cast<size_t>(at)] = static_cast<uint8_t>(a);
        line[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(b);
        const bool expected = !printsAsItself(a) || !printsAsItself(b);
        ASSERT_EQ(hasUnprintable(line.data(), labels::kLineWidth), expected)
            << a << " and " << b << " at " << at;
        ASSERT_EQ(hasUnprintable(line.data(), at + 1), !printsAsItself(a))
            << a << " and " << b << " at " << at << ", cut after the first";
      }
    }
  }
}

// What a run sends for the codes at the edges of the rule, with and without a left
// margin (a line is passed on untouched only when it has nothing to replace), in a
// label of its own and in either label of a row of two.
class PrintableRunTest : public testsupport::HeadlessTest {};

class LineSink : public printrun::RowSink {
 public:
  std::string bytes;
  void beginRow(const printrun::RowGeometry&) override {}
  void line(std::string_view text) override { bytes += std::string(text) + "\r\n"; }
  void endRow() override {}
  bool end() override { return true; }
};

TEST_F(PrintableRunTest, TheCodesAtTheEdgesOfTheRulePrintAsTheChartSays) {
  const std::vector<int> edges = {0x01, 0x1F, 0x20, 0x21, 0x7E, 0x7F, 0x80,
                                  0xAE, 0xAF, 0xB0, 0xB1, 0xDB, 0xFE, 0xFF};
  struct Layout {
    int across;
    int holder;  // the label of the row whose line holds the code
  };
  for (const Layout layout : {Layout{1, 1}, Layout{2, 1}, Layout{2, 2}}) {
    for (int margin : {0, 3}) {
      for (int code : edges) {
        for (int at : {0, 7, 8, 33}) {
          SCOPED_TRACE("code " + std::to_string(code) + " at " + std::to_string(at) +
                       " of label " + std::to_string(layout.holder) + " of " +
                       std::to_string(layout.across) + ", margin " +
                       std::to_string(margin));
          labels::LabelTable table;
          std::string texts[2] = {std::string(35, 'x'), std::string(35, 'y')};
          texts[layout.holder - 1][static_cast<size_t>(at)] = static_cast<char>(code);
          for (int slot = 1; slot <= 2; ++slot) {
            table[slot].line(1).assign(texts[slot - 1]);
            table[slot].width = 35;
            table[slot].linesOfText = 1;
            table[slot].topToTop = 1;
            table.setInUse(slot, true);
          }
          LineSink sink;
          printrun::RunObserver quiet;
          const auto across = static_cast<int16_t>(layout.across);
          printrun::printLabels(
              table, {1, across, 1, across, static_cast<int16_t>(margin)}, sink, quiet);
          std::string expected = texts[0];
          if (layout.across == 2) expected += " " + texts[1];
          if (!printsAsItself(code)) {
            expected[static_cast<size_t>(at) +
                     static_cast<size_t>(layout.holder - 1) * 36] = ' ';
          }
          EXPECT_EQ(sink.bytes,
                    std::string(static_cast<size_t>(margin), ' ') + expected + "\r\n");
        }
      }
    }
  }
}

// The check's precondition (a line is at most its 40 characters) is an invariant the
// debug and sanitizer builds hold it to; a release build does not look.
TEST(PrintableDeathTest, ALineLongerThanItsFortyCharactersIsABrokenInvariant) {
#if !defined(NDEBUG) || defined(GLIMMER_CHECK_INVARIANTS)
  const std::array<uint8_t, 48> line{};
  EXPECT_DEATH(static_cast<void>(hasUnprintable(line.data(), 41)),
               "invariant broken: length >= 0 && length <= 40");
  EXPECT_DEATH(static_cast<void>(hasUnprintable(line.data(), -1)), "invariant broken");
#else
  GTEST_SKIP() << "a release build checks no invariants";
#endif
}

}  // namespace
