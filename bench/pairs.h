// Figures that hold on a shared machine: the product and its anchor (cp, cat, ...) are
// timed in interleaved pairs (product, anchor, product, anchor, ...), so that whatever
// else the machine does falls on both alike, and each figure is the median of the
// pairs' ratios with the smallest and the largest beside it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// One run of a shell command (sh -c): its wall time, exit status (-1 when it did not
// exit) and the peak memory of its largest process.
struct CommandRun {
  double seconds = 0;
  int status = -1;
  long peakRssKb = 0;
};
CommandRun runCommand(const std::string& command);
// The seconds of a command that must succeed; a failure is said on stderr.
double timeCommand(const std::string& command);

// The pairs a figure takes: GLIMMER_BENCH_PAIRS when it is set (never fewer than 5),
// else `fallback`.
int pairCount(int fallback = 7);

// A side of a pair: does its work once and returns the seconds it took.
using Trial = std::function<double()>;

struct Figure {
  int pairs = 0;
  double median = 0, min = 0, max = 0;           // of the ratios product / anchor
  double productSeconds = 0, anchorSeconds = 0;  // the medians of each side
};

// One unmeasured run of each side first (caches warm, files made), then `pairs` pairs.
// `before` runs ahead of every run of either side (outputs removed, say).
Figure interleave(int pairs, const Trial& product, const Trial& anchor,
                  const std::function<void()>& before = {});

// "what   1.23 x anchor (min 1.05, max 1.61; 7 pairs; 0.105 s against 0.085 s)"
void printFigure(const std::string& what, const std::string& anchor, const Figure& f);

// The median of some values (the mean of the middle two of an even count).
double median(std::vector<double> values);

}  // namespace bench
