// A reason fitted into the rows a box or a notice has: as few rows as will do, the
// printing program's own prefix dropped only when that is what makes it fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace {

std::string shown(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& row : rows) s += "[" + row + "]";
  return s;
}

TEST(FitReason, AsFewRowsAsWillDo) {
  struct Case {
    const char* what;
    const char* lead;
    const char* reason;
    int width, rows, indent;
    std::vector<std::string> fitted;
  } cases[] = {
      {"fits, indented", "", "Permission denied", 20, 1, 2, {"  Permission denied"}},
      {"fits only without the indent",
       "",
       "No space left on dev",
       20,
       1,
       2,
       {"No space left on dev"}},
      {"exactly the width", "", "abcdefghij", 10, 1, 0, {"abcdefghij"}},
      {"lp's prefix dropped to fit one row",
       "",
       "lp: Error - The printer is gone.",
       22,
       2,
       2,
       {"  The printer is gone."}},
      {"another program's prefix",
       "",
       "lpr: error - queue stopped",
       16,
       2,
       0,
       {"queue stopped"}},
      {"the prefix kept when two rows are needed either way",
       "",
       "lp: Error - unable to reach the print server",
       24,
       2,
       0,
       {"lp: Error - unable to", "reach the print server"}},
      {"no prefix: a colon later in the text",
       "",
       "cannot open: Error - x",
       12,
       2,
       0,
       {"cannot open:", "Error - x"}},
      {"with a lead",
       "Printer error on LPT1: ",
       "lp: Error - no queue",
       33,
       1,
       0,
       {"Printer error on LPT1: no queue"}},
      {"a word longer than a row is broken",
       "",
       "/very/long/path/name",
       8,
       3,
       0,
       {"/very/lo", "ng/path/", "name"}},
      {"too long for all the rows",
       "",
       "one two three four five six seven",
       10,
       2,
       0,
       {"one two", "three ..."}},
      {"blanks run together", "", "a    b", 10, 1, 0, {"a b"}},
      {"nothing", "", "", 10, 2, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(con::fitReason(c.lead, c.reason, c.width, c.rows, c.indent)),
              shown(c.fitted))
        << c.what;
}

TEST(FitReason, NoRowIsWiderThanTheWidth) {
  const std::string reason =
      "lp: Error - a reason of many words, some of them rather long: "
      "/usr/share/cups/model/a-printer-description-file.ppd, and more after it";
  for (int width = 4; width <= 40; ++width) {
    for (int rows = 1; rows <= 4; ++rows) {
      const std::vector<std::string> fitted =
          con::fitReason("On LPT1: ", reason, width, rows, 2);
      EXPECT_LE(static_cast<int>(fitted.size()), rows);
      for (const std::string& row : fitted)
        EXPECT_LE(static_cast<int>(row.size()), width)
            << width << " " << rows << " " << row;
    }
  }
}

}  // namespace
