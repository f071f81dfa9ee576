// The cells a run of labels fills: row by row from a starting cell of the first sheet,
// every later sheet from its first cell.
#include <algorithm>

#include "stock/stock.h"

namespace stock {

namespace {

// The run's labels counted from the first sheet's first cell.
long long fromSheetStart(const RunCells& run, long long index) {
  return std::clamp(run.startCell, 1, std::max(run.cellsPerSheet, 1)) - 1 + index;
}

}  // namespace

Place RunCells::place(long long index) const {
  const long long per = std::max(cellsPerSheet, 1);
  const long long at = fromSheetStart(*this, index);
  return {at / per + 1, static_cast<int>(at % per) + 1};
}

long long RunCells::sheets() const {
  if (labels <= 0) return 0;
  return place(labels - 1).sheet;
}

int RunCells::nextStartCell() const {
  if (labels <= 0) return std::clamp(startCell, 1, std::max(cellsPerSheet, 1));
  return place(labels).cell;
}

}  // namespace stock
