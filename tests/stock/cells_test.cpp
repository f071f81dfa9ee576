// The cells of a run: which sheet and cell each label goes to from a starting cell, how
// many sheets the run takes and where the next run starts.
#include <gtest/gtest.h>

#include "stock/stock.h"

namespace {

struct RunCase {
  const char* name;
  int perSheet, start;
  long long labels;
  long long sheets;
  int next;
  std::vector<std::pair<long long, int>> places;  // of the first labels
};

TEST(RunCells, PlacesSheetsAndTheNextStart) {
  for (const RunCase& c : {
           RunCase{"nothing", 30, 1, 0, 0, 1, {}},
           RunCase{"nothing from cell 7", 30, 7, 0, 0, 7, {}},
           RunCase{"one label", 30, 1, 1, 1, 2, {{1, 1}}},
           RunCase{"a full sheet", 30, 1, 30, 1, 1, {{1, 1}, {1, 2}}},
           RunCase{"one more than a sheet", 30, 1, 31, 2, 2, {{1, 1}}},
           RunCase{
               "from cell 29 over the edge", 30, 29, 3, 2, 2, {{1, 29}, {1, 30}, {2, 1}}},
           RunCase{"from the last cell", 30, 30, 1, 1, 1, {{1, 30}}},
           RunCase{"two sheets and a bit", 21, 5, 40, 3, 3, {{1, 5}}},
           RunCase{"a roll", 1, 1, 4, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
           RunCase{"a start past the sheet is its last cell",
                   10,
                   12,
                   2,
                   2,
                   2,
                   {{1, 10}, {2, 1}}},
           RunCase{"a start below 1 is cell 1", 10, 0, 1, 1, 2, {{1, 1}}},
           RunCase{"10,000 on 30 a sheet", 30, 1, 10000, 334, 11, {}},
       }) {
    SCOPED_TRACE(c.name);
    const stock::RunCells run{c.perSheet, c.start, c.labels};
    EXPECT_EQ(run.sheets(), c.sheets);
    EXPECT_EQ(run.nextStartCell(), c.next);
    for (size_t i = 0; i < c.places.size(); ++i) {
      const stock::Place at = run.place(static_cast<long long>(i));
      EXPECT_EQ(at.sheet, c.places[i].first) << "label " << i;
      EXPECT_EQ(at.cell, c.places[i].second) << "label " << i;
    }
  }
}

// Every label of a run has a cell of its own, in order, and the last is on the last
// sheet the run counts.
TEST(RunCells, EveryLabelItsOwnCellInOrder) {
  const stock::RunCells run{14, 6, 100};
  stock::Place before{1, 5};
  for (long long i = 0; i < run.labels; ++i) {
    const stock::Place at = run.place(i);
    const bool next = (at.sheet == before.sheet && at.cell == before.cell + 1) ||
                      (at.sheet == before.sheet + 1 && at.cell == 1 && before.cell == 14);
    ASSERT_TRUE(next) << "label " << i << " at " << at.sheet << "/" << at.cell;
    before = at;
  }
  EXPECT_EQ(before.sheet, run.sheets());
  EXPECT_EQ(run.nextStartCell(), before.cell % 14 + 1);
}

}  // namespace
